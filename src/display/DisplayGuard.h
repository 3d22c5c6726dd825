// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_DISPLAY_GUARD_H
#define ZEMBROLT_DISPLAY_GUARD_H

// The display under SDL, opened so that the program either shows a window
// that takes keys or ends with one line that says why, and watched so that
// a display that goes away ends it with one line too, never a hang, a
// spin or a crash. SDL 1.2 on its own falls back to drivers that show
// nothing, waits for good on a display that does not answer, and crashes
// or spins on one that goes away; the guards for each case live in the
// units of this folder, and this is where they are put in order.

#include "WaylandQuery.h"

#include <SDL.h>

#include <string>

class DisplayGuard {
public:
    // Starts SDL's video (SDL_Init(SDL_INIT_VIDEO)) on a display that will
    // show the window, or ends the program with one line: no display, one
    // that refuses the program or does not answer, a driver that shows no
    // window, a compositor with no keyboard.
    void open();

    // Once SDL_SetVideoMode has given the window: refuses a screen that SDL
    // would draw black, ends the set-up watches, and watches the window's
    // X server or Wayland compositor from here on.
    void watch(const SDL_Surface* screen);

private:
    // Classic SDL (below sdl12-compat's 1.2.50) on a Wayland compositor
    // with no X server: it has no driver that can show the window there.
    bool classicOnWayland() const;
    std::string classicOnWaylandLine() const;

    // The driver that SDL took; it stays the same for the run.
    char driver[32] = "";
    bool named = false;
    // The compositor asked before SDL_Init, its connection watched until
    // the window is open.
    WaylandQuery compositor;
};

#endif
