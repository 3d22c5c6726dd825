// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BITMAP_LOAD_H
#define ZEMBROLT_BITMAP_LOAD_H

// Loading one bitmap: the file opened once, its checked copy given to
// SDL's BMP reader, and the conversion to the display's pixel format.

#include "BitmapFile.h"

#include <SDL.h>

#include <string>

// The load that Engine::loadImage makes of one bitmap file. On failure
// returns null and sets why to the reason. For an image to be colour keyed,
// give magenta: it is set to what the converted image shows where the file
// has red 255, green 0, blue 255, and the image's pixels hold nothing but
// their colour, so that a key mapped from it matches exactly those pixels.
SDL_Surface* readBitmapFile(const char* file, std::string& why, SDL_Color* magenta = nullptr);

// The same for a file already open.
SDL_Surface* readBitmap(BitmapFile& file, std::string& why, SDL_Color* magenta = nullptr);

#endif
