// SPDX-License-Identifier: MIT
#include "BitmapLoad.h"

#include "BitmapCopy.h"
#include "BitmapFile.h"
#include "BitmapStream.h"
#include "KeyColour.h"
#include "Reason.h"

#include <climits>
#include <new>

namespace {

// The file as SDL reads it, before conversion: true with loaded set, or
// false with why set.
bool loadForSdl(const char* file, SDL_Surface*& loaded, std::string& why)
{
    loaded = nullptr;
    BitmapFile opened;
    BitmapCopy copy;
    // The checked copy is as large as the image: under a tight address
    // space limit (ulimit -v) it is refused as SDL refuses the same lack
    // of memory, not left to abort the program.
    try {
        if (!opened.open(file, why) || !copyForSdl(opened, copy, why))
            return false;
    } catch (const std::bad_alloc&) {
        BitmapBytes().swap(copy.bytes);
        return refuse(why, "Out of memory");
    }
    // The bound keeps every copy far below the 2 GiB that SDL 1.2 can
    // address in a stream.
    BitmapStreamState state;
    state.copy = &copy;
    state.file = &opened;
    SDL_RWops* stream = copy.size <= INT_MAX ? openBitmapStream(state) : nullptr;
    if (stream == nullptr)
        return refuse(why, reason("cannot read it: ", SDL_GetError()));
    // SDL closes the stream once it has read it, whatever the outcome.
    loaded = SDL_LoadBMP_RW(stream, 1);
    // Nothing that a read cut short may have left out is drawn.
    if (state.failed) {
        SDL_FreeSurface(loaded);
        loaded = nullptr;
        return refuse(why, state.why);
    }
    if (loaded == nullptr)
        return refuse(why, SDL_GetError());
    return true;
}

SDL_Surface* converted(SDL_Surface* loaded, std::string& why)
{
    SDL_Surface* image = SDL_DisplayFormat(loaded);
    if (image == nullptr)
        why = reason("cannot convert it to the display format: ", SDL_GetError());
    return image;
}

}

bool loadBitmap(const char* file, SDL_Surface*& image, std::string& why)
{
    SDL_Surface* loaded;
    image = loadForSdl(file, loaded, why) ? converted(loaded, why) : nullptr;
    SDL_FreeSurface(loaded);
    return image != nullptr;
}

bool loadKeyedBitmap(const char* file, KeyedBitmap& keyed, std::string& why)
{
    SDL_Surface* loaded;
    keyed.image = loadForSdl(file, loaded, why) ? converted(loaded, why) : nullptr;
    if (keyed.image != nullptr) {
        keyed.magenta = convertedMagenta(loaded);
        clearUnusedBits(keyed.image);
    }
    SDL_FreeSurface(loaded);
    return keyed.image != nullptr;
}
