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

// A bitmap to be colour keyed on its magenta pixels.
struct KeyedBitmap {
    SDL_Surface* image = nullptr;  // the caller owns it
    // What the converted image shows where the file has red 255, green 0,
    // blue 255: a key mapped from it matches exactly those pixels, since
    // the image's pixels hold nothing but their colour.
    SDL_Color magenta = {255, 0, 255, 0};
};

// The same load for the sprite: true with keyed set, or false with why set.
bool loadKeyedBitmap(const char* file, KeyedBitmap& keyed, std::string& why);

#endif
