// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BITMAP_LAYOUT_H
#define ZEMBROLT_BITMAP_LAYOUT_H

// Where the parts of a bitmap that has passed the rules lie in its file,
// and what they are, for the copy that is handed to SDL in the one layout
// that both SDLs read alike.

#include "BitmapHeader.h"

#include <cstdint>

struct BitmapLayout {
    long long width = 0;
    long long height = 0;  // as declared: negative for a top-down file
    unsigned bits = 0;
    // Uncompressed, run-length or bit fields: every 16- and 32-bit file is
    // given as bit fields, with its masks spelt out.
    Compression compression = Compression::none;
    std::uint32_t masks[3] = {};  // red, green, blue
    // Palette depths: the colours the depth can index, and those of them
    // that the file holds, entryBytes each (3 in an OS/2 1.x file), at
    // paletteAt.
    unsigned paletteSize = 0;
    unsigned paletteInFile = 0;
    unsigned entryBytes = 4;
    long long paletteAt = 0;
    long long pixelsAt = 0;
    // The room for pixel data: uncompressed, every row with its padding;
    // run-length, what is read. Of it the file gives pixelBytesInFile (all
    // but the last row's padding, which it may lack). Run-length data is
    // read up to its allowance, and runsGoOn says that the file holds more.
    long long pixelBytes = 0;
    long long pixelBytesInFile = 0;
    bool runsGoOn = false;

    bool runLength() const { return isRunLength(compression); }
    long long rows() const { return rowsOf(height); }
};

// The layout of a header that checkHeader has passed.
BitmapLayout layoutOf(const BitmapHeader& header);

#endif
