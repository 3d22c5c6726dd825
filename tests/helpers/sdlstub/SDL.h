// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_TESTS_SDL_STUB_H
#define ZEMBROLT_TESTS_SDL_STUB_H

// Just enough of SDL 1.2's interface for main.cpp, Engine.h and
// process/QuitSignals.cpp to compile where no SDL is installed (the 32-bit
// x87 and the 64-bit ARM builds of the recorded fall). The values are SDL
// 1.2's.

#include <cstdint>

typedef std::uint8_t Uint8;
typedef std::uint32_t Uint32;

struct SDL_Surface;
struct SDL_RWops;
struct SDL_Color;

enum { SDL_VIDEOEXPOSE = 17, SDL_QUIT = 12 };
enum { SDLK_SPACE = 32, SDLK_LAST = 323 };

typedef union SDL_Event {
    Uint8 type;
    char space[24];
} SDL_Event;

extern "C" {
int SDL_PollEvent(SDL_Event* event);
int SDL_PushEvent(SDL_Event* event);
Uint8* SDL_GetKeyState(int* numkeys);
Uint32 SDL_GetTicks(void);
void SDL_Quit(void);
}

#endif
