// SPDX-License-Identifier: MIT
#include "BitmapLoad.h"

#include "BitmapCopy.h"
#include "BitmapFile.h"
#include "BitmapStream.h"
#include "KeyColour.h"
#include "Reason.h"
#include "SurfaceOwner.h"

#include <climits>
#include <new>

namespace {

// The file as SDL reads it, before conversion, or null with why set.
SurfaceOwner loadForSdl(const char* file, std::string& why)
{
    BitmapFile opened;
    BitmapCopy copy;
    // The checked copy is as large as the image: under a tight address
    // space limit (ulimit -v) it is refused as SDL refuses the same lack
    // of memory, not left to abort the program.
    try {
        if (!opened.open(file, why) || !copyForSdl(opened, copy, why))
            return nullptr;
    } catch (const std::bad_alloc&) {
        BitmapBytes().swap(copy.bytes);
        refuse(why, "Out of memory");
        return nullptr;
    }
    // The bound keeps every copy far below the 2 GiB that SDL 1.2 can
    // address in a stream.
    BitmapStreamState state;
    state.copy = &copy;
    state.file = &opened;
    // A copy held whole in memory (run-length data, rewritten pixels, a
    // small file) is read through SDL's own stream, which SDL reads fastest
    // (sdl12-compat reads run-length data a byte at a time).
    SDL_RWops* stream = copy.size > INT_MAX ? nullptr
                        : copy.inMemory()   ? SDL_RWFromConstMem(copy.bytes.data(), int(copy.size))
                                            : openBitmapStream(state);
    if (stream == nullptr) {
        refuse(why, reason("cannot read it: ", SDL_GetError()));
        return nullptr;
    }
    // SDL closes the stream once it has read it, whatever the outcome.
    SurfaceOwner loaded(SDL_LoadBMP_RW(stream, 1));
    // Nothing that a read cut short may have left out is drawn.
    if (state.failed) {
        refuse(why, state.why);
        return nullptr;
    }
    if (loaded == nullptr)
        refuse(why, SDL_GetError());
    return loaded;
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
    const SurfaceOwner loaded = loadForSdl(file, why);
    image = loaded ? converted(loaded.get(), why) : nullptr;
    return image != nullptr;
}

bool loadKeyedBitmap(const char* file, SDL_Surface*& image, std::string& why)
{
    if (!loadBitmap(file, image, why))
        return false;
    clearUnusedBits(image);
    return true;
}
