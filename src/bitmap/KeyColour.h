// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BITMAP_KEY_COLOUR_H
#define ZEMBROLT_BITMAP_KEY_COLOUR_H

// A colour key that matches the file's magenta pixels, and only those, on
// every SDL: SDL compares the key with the whole converted pixel.

#include <SDL.h>

// Clears the bits of every pixel of a converted image that no colour
// channel holds.
void clearUnusedBits(SDL_Surface* image);

#endif
