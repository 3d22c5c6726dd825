// SPDX-License-Identifier: MIT
#include "BitmapLoad.h"

#include "BitmapCheck.h"

#include <cerrno>
#include <cstring>

SDL_Surface* readBitmap(SDL_RWops* stream, long long bytes, std::string& why)
{
    why = bitmapProblem(stream, bytes);
    if (!why.empty()) {
        SDL_RWclose(stream);
        return nullptr;
    }
    // SDL closes the stream once it has read it, whatever the outcome.
    SDL_Surface* loaded = SDL_LoadBMP_RW(stream, 1);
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
    long long bytes = -1;
    why = fileProblem(file, bytes);
    if (!why.empty())
        return nullptr;
    errno = 0;
    SDL_RWops* stream = SDL_RWFromFile(file, "rb");
    if (stream == nullptr) {
        // SDL's message names only the file; the system's says why.
        int openError = errno;
        why = openError != 0 ? std::strerror(openError) : SDL_GetError();
        return nullptr;
    }
    return readBitmap(stream, bytes, why);
}
