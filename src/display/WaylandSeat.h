// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_WAYLAND_SEAT_H
#define ZEMBROLT_WAYLAND_SEAT_H

#include <string>

// Whether SDL, left to choose with no X display, or asked for Wayland,
// would open its window on a compositor that offers no seat:
// no keyboard, so no key could ever start the fall. SDL2 2.26 crashes on
// such a compositor (weston's headless one) inside SDL_Init, and SDL 3
// opens a window that takes no keys; asked before SDL_Init, so that the
// program can say so instead. Sets name to the compositor's. False where
// it cannot tell: no compositor to reach, or one that does not answer.
bool waylandLacksASeat(bool sdlChooses, bool askedForWayland, std::string& name);

#endif
