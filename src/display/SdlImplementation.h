// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_SDL_IMPLEMENTATION_H
#define ZEMBROLT_SDL_IMPLEMENTATION_H

// Which SDL 1.2 the program has loaded: classic SDL, or sdl12-compat on
// SDL2 or SDL 3. They are told apart by the version that the library
// gives, since sdl12-compat numbers itself from 1.2.50 on.

#include <SDL.h>

// tools/second-sdl.sh reads the number from this line, for the SDL that
// pkg-config finds.
const int sdl12CompatFirstPatch = 50;

inline bool loadedSdl12Compat()
{
    const SDL_version* linked = SDL_Linked_Version();
    return linked->major == 1 && linked->minor == 2 && linked->patch >= sdl12CompatFirstPatch;
}

#endif
