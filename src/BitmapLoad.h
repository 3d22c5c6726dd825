// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BITMAP_LOAD_H
#define ZEMBROLT_BITMAP_LOAD_H

// Loading one bitmap: the checks of the file and its header, SDL's BMP
// reader, and the conversion to the display's pixel format.

#include <SDL.h>

#include <string>

// The load that Engine::loadImage makes of one bitmap file. On failure
// returns null and sets why to the reason.
SDL_Surface* readBitmapFile(const char* file, std::string& why);

// The same from the stream's current position, where the bitmap runs for
// bytes bytes (-1: to the end). Takes the stream and closes it on every
// path.
SDL_Surface* readBitmap(SDL_RWops* stream, long long bytes, std::string& why);

#endif
