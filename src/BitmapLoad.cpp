// SPDX-License-Identifier: MIT
#include "BitmapLoad.h"

#include "BitmapCopy.h"

#include <climits>
#include <vector>

SDL_Surface* readBitmap(BitmapFile& file, std::string& why)
{
    std::vector<unsigned char> copy;
    if (!copyForSdl(file, copy, why))
        return nullptr;
    // The bound keeps every copy far below the 2 GiB that SDL 1.2 can
    // address in a stream.
    SDL_RWops* stream = copy.size() <= size_t(INT_MAX)
                            ? SDL_RWFromConstMem(copy.data(), int(copy.size()))
                            : nullptr;
    if (stream == nullptr) {
        why = std::string("cannot read it from memory: ") + SDL_GetError();
        return nullptr;
    }
    // SDL closes the stream once it has read it, whatever the outcome.
    SDL_Surface* loaded = SDL_LoadBMP_RW(stream, 1);
    // Freed before the conversion, which needs as much again.
    std::vector<unsigned char>().swap(copy);
    if (loaded == nullptr) {
        why = SDL_GetError();
        return nullptr;
    }
    SDL_Surface* converted = SDL_DisplayFormat(loaded);
    SDL_FreeSurface(loaded);
    if (converted == nullptr)
        why = std::string("cannot convert it to the display format: ") + SDL_GetError();
    return converted;
}

SDL_Surface* readBitmapFile(const char* file, std::string& why)
{
    BitmapFile opened;
    if (!opened.open(file, why))
        return nullptr;
    return readBitmap(opened, why);
}
