// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BITMAP_LOAD_H
#define ZEMBROLT_BITMAP_LOAD_H

// Loading one bitmap: the file opened once, its checked copy given to
// SDL's BMP reader, and the conversion to the display's pixel format.

#include <SDL.h>

#include <string>

// The load that Engine::loadImage makes of one bitmap file: true with image
// set (the caller owns it), or false with why set. For an image to be colour keyed,
// give magenta: it is set to what the converted image shows where the file
// has red 255, green 0, blue 255, and the image's pixels hold nothing but
// their colour, so that a key mapped from it matches exactly those pixels.
bool loadBitmap(const char* file, SDL_Surface*& image, std::string& why,
                SDL_Color* magenta = nullptr);

#endif
