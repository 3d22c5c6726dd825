// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BITMAP_STREAM_H
#define ZEMBROLT_BITMAP_STREAM_H

// The stream that SDL's BMP reader is given: the copy's header from
// memory, and the file's own pixels straight from the file that was
// opened and checked, so that a large image is not copied twice (once
// into memory, once by SDL out of it). A read that the file cannot give
// (it has become shorter since it was checked) fails the stream, and is
// remembered: whatever SDL makes of it, nothing read short is drawn.

#include "BitmapCopy.h"
#include "BitmapFile.h"

#include <SDL.h>

#include <string>

struct BitmapStreamState {
    const BitmapCopy* copy = nullptr;
    BitmapFile* file = nullptr;
    long long at = 0;
    bool failed = false;
    std::string why;  // why a read failed
};

// A stream over copy and file, which state must outlive; SDL frees it
// when it closes it. Null where SDL cannot make one.
SDL_RWops* openBitmapStream(BitmapStreamState& state);

#endif
