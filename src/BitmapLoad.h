// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BITMAP_LOAD_H
#define ZEMBROLT_BITMAP_LOAD_H

// Loading one bitmap: the file opened once, its checked copy given to
// SDL's BMP reader, and the conversion to the display's pixel format.

#include "BitmapFile.h"

#include <SDL.h>

#include <string>

// The load that Engine::loadImage makes of one bitmap file. On failure
// returns null and sets why to the reason.
SDL_Surface* readBitmapFile(const char* file, std::string& why);

// The same for a file already open.
SDL_Surface* readBitmap(BitmapFile& file, std::string& why);

#endif
