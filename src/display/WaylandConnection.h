// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_WAYLAND_CONNECTION_H
#define ZEMBROLT_WAYLAND_CONNECTION_H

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

// Whether SDL, left to choose with no X display, or asked for Wayland,
// would open its window on a compositor that offers no seat:
// no keyboard, so no key could ever start the fall. SDL2 2.26 crashes on
// such a compositor (weston's headless one) inside SDL_Init, and SDL 3
// opens a window that takes no keys; asked before SDL_Init, so that the
// program can say so instead. Sets name to the compositor's. False where
// it cannot tell: no compositor to reach, or one that does not answer.
bool waylandLacksASeat(bool left, bool askedForWayland, std::string& name);

// With XDG_RUNTIME_DIR unset (after su -, in a chroot or a container),
// SDL's Wayland driver, tried while SDL chooses, has libwayland print that
// the variable is unset before SDL moves on to the next driver: a stray
// line before the program's own, or before a window that opens through X.
// Left to choose, that note is dropped; libwayland's other messages pass.
// Call before SDL_Init.
void quietWaylandRuntimeNote(bool left);

#endif
