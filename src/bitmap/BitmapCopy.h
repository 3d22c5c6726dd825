// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BITMAP_COPY_H
#define ZEMBROLT_BITMAP_COPY_H

// The copy of a bitmap that SDL's BMP reader is given, in memory: the
// file's own pixel data, read once and checked, under a header in the one
// layout that classic SDL and sdl12-compat both read as the format means
// it. The two SDLs part ways on the longer headers (classic SDL looks for
// the palette and the masks where a 40-byte header would put them), on the
// optional colour table of 16- and 32-bit files, and on gaps before the
// pixels; the copy has a 40-byte header, the bit-field masks spelt out
// right after it, a full palette right after that, and then the pixels.
// Pixels that the SDLs would still draw apart are rewritten: 16-bit ones
// and 32-bit ones in another byte order (ChannelBytes.h), and run-length
// data (RunsInRows.h).

#include "BitmapFile.h"

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

// Bytes that are not zeroed when the vector grows: the copy is filled from
// the file, and zeroing it first would cost a pass over every byte.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* at) noexcept
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
using BitmapBytes = std::vector<unsigned char, UninitialisedAllocator<unsigned char>>;

// The copy as SDL reads it: bytes, then fromFile bytes of the file from
// fileAt, then zeros up to size. The file's own pixels are left in the
// file, for SDL to read from it (BitmapStream.h) without a second copy in
// memory; everything else, and every pixel that is rewritten, is in
// bytes.
struct BitmapCopy {
    BitmapBytes bytes;
    long long fileAt = 0;
    long long fromFile = 0;
    long long size = 0;

    // Whether the whole stream is held in bytes.
    bool inMemory() const { return fromFile == 0 && size == (long long)bytes.size(); }
};

// Reads the bitmap's header and palette from the file, checks them and
// makes the copy; or says why not. Reads only what the copy holds, and
// each byte once.
bool copyForSdl(BitmapFile& file, BitmapCopy& copy, std::string& why);

#endif
