// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_TESTS_SDL_STACK_H
#define ZEMBROLT_TESTS_SDL_STACK_H

// Which SDL 1.2 this process has loaded, and what it stands on, as the
// libraries themselves say: "classic SDL 1.2.15", "sdl12-compat 1.2.60 on
// SDL2 2.26.5", or "sdl12-compat 1.2.78 on sdl2-compat 2.32.74 on SDL3
// 3.4.18". Starts and stops SDL once (sdl12-compat loads what it stands on
// as it starts), so it is asked before or after the SDL work, not during.

#include <string>

std::string sdlStack();

#endif
