// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_WAYLAND_QUERY_H
#define ZEMBROLT_WAYLAND_QUERY_H

// What the Wayland compositor that SDL is about to use offers, asked
// before SDL_Init over a connection of the program's own: SDL crashes, or
// opens a window that no key reaches, on a compositor that lacks what a
// desktop window needs, and on a socket that does not speak Wayland.

#include <string>

struct WaylandQuery {
    enum class Answer {
        none,        // no compositor to ask: SDL will not draw through Wayland
        offers,      // it listed its globals
        notWayland,  // the socket closed, or answered in no Wayland at all
        unknown,     // it did not answer in time, or refused the request
    };
    Answer answer = Answer::none;
    std::string name;  // the compositor's, as WAYLAND_DISPLAY names it
    int failure = 0;   // errno of a connection that failed
    // What is wrong with the descriptor that WAYLAND_SOCKET hands over in
    // place of a name, where it is no connection (WaylandSocket.h).
    std::string handedOverFault;
    // Its globals, where it listed them: a seat (keyboard), and what a
    // desktop window is made of (xdg_wm_base, wl_compositor, wl_shm).
    bool seat = false;
    bool desktopWindows = false;
    // The connection, held open until closeWaylandQuery: the program's
    // watch on the compositor while SDL opens the window. -1 where none.
    int connection = -1;
};

// Asks the compositor, where SDL, left to choose with no X display, or
// asked for Wayland, would open its window through Wayland.
WaylandQuery askCompositor(bool sdlChooses, bool askedForWayland);

// Closes the connection that the query holds open.
void closeWaylandQuery(WaylandQuery& query);

#endif
