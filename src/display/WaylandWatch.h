// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_WAYLAND_WATCH_H
#define ZEMBROLT_WAYLAND_WATCH_H

#include <string>

// A lost Wayland compositor ends the program at once, with one line.
//
// SDL gives the program no word of a compositor that goes away: SDL2 goes
// on spinning with no window, and SDL 3 leaves it to libdecor's toolkit to
// print and exit. Once SDL has opened its window through Wayland, the
// program holds a connection of its own to the same compositor, idle, and
// asks the kernel for SIGIO on it: nothing ever comes on it but its end,
// and then the handler says so in one line naming the compositor and ends
// the process with status 1 (_exit, as for a lost X connection: the window
// is gone with the compositor). However SDL is spending its time, a signal
// reaches the program.
//
// Call once the window is open; does nothing where SDL draws through
// anything but Wayland.
void watchWaylandCompositor(const char* driver);

// The same while SDL opens the window, on the connection that the
// compositor was asked its globals on (WaylandQuery): a compositor gone at
// any moment of it ends the program with the same line, not with SDL
// spinning or crashing. Ends with stopWatchingConnection.
void watchCompositorDuringSetUp(int connection, const std::string& name);

#endif
