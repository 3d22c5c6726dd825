// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_VIDEO_DRIVER_H
#define ZEMBROLT_VIDEO_DRIVER_H

#include <string>

// Which of SDL's video drivers the program accepts. With no display, SDL
// falls back on its own to drivers that show nothing in a window
// (sdl12-compat to SDL2's "offscreen", classic SDL to drawing in the
// terminal, which then takes no keys), and the program would run unseen,
// or leave the user no way to start or quit it. Asked for by name, each is
// still used.

// Whether the user asks SDL for this driver: SDL_VIDEODRIVER, or
// SDL_VIDEO_DRIVER, SDL 3's own name for it, which SDL 3 reads under
// sdl12-compat too. Either may be a comma-separated list.
bool asksFor(const char* driver);

// Whether any driver is asked for at all; if not, SDL chooses.
bool asksForAnyDriver();

// What SDL said of its last failure, or that it said nothing (as SDL 3
// under a tight address space limit does), never an empty reason.
std::string sdlError();

// Whether SDL's driver of this name shows no window.
bool showsNoWindow(const char* driver);

// Whether SDL's driver of this name draws on the console itself (classic
// SDL's framebuffer, DirectFB, SVGAlib and GGI drivers): SDL's shutdown is
// what gives the console back its keyboard and video mode.
bool drawsOnTheConsole(const char* driver);

#endif
