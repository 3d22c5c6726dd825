// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BITMAP_LOAD_H
#define ZEMBROLT_BITMAP_LOAD_H

// Loading one bitmap: the file opened once, its checked copy given to
// SDL's BMP reader, and the conversion to the display's pixel format.

#include <SDL.h>

#include <string>

// The load that Engine::loadImage makes of one bitmap file: true with image
// set (the caller owns it), or false with why set.
bool loadBitmap(const char* file, SDL_Surface*& image, std::string& why);

// The same load for the sprite, to be colour keyed on its magenta pixels:
// the converted image's pixels hold nothing but their colour, so that a
// key mapped from red 255, green 0, blue 255 matches exactly the file's
// magenta pixels (every 16-bit and bit-field file reaches SDL widened to a
// byte a channel, where 5-bit 31 is 255).
bool loadKeyedBitmap(const char* file, SDL_Surface*& image, std::string& why);

#endif
