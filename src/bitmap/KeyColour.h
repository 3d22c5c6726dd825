// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BITMAP_KEY_COLOUR_H
#define ZEMBROLT_BITMAP_KEY_COLOUR_H

// A colour key that matches the file's magenta pixels, and only those, on
// every SDL: SDL compares the key with the whole converted pixel.

#include <SDL.h>

// What SDL's conversion to the display format makes of red 255, green 0,
// blue 255 in the pixel format of image, as SDL read it from the file.
SDL_Color convertedMagenta(SDL_Surface* image);

// Clears the bits of every pixel of a converted image that no colour
// channel holds.
void clearUnusedBits(SDL_Surface* image);

#endif
