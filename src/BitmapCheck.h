// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BITMAP_CHECK_H
#define ZEMBROLT_BITMAP_CHECK_H

// What may be handed to SDL 1.2's BMP reader, decided from bytes already
// in memory. SDL trusts the header it reads: some bit depths crash classic
// SDL, a large declared size makes either SDL allocate and decode for as
// long as the file asks, and the two SDLs read some valid layouts
// differently. These checks say why a file must not be handed on, in words
// for the user, or find where its parts lie so that it can be handed on in
// the one layout that both SDLs read alike.

#include <cstdint>
#include <string>

// The largest image the program takes, in pixels: 4096 x 3072, which holds
// a 4K UHD picture (3840 x 2160) and any 4:3 one up to 4096 wide. Only the
// window's 640 x 480 is ever shown. While SDL loads, converts and (for the
// sprite, on classic SDL) run-length encodes an image it holds up to about
// 13 bytes a pixel: two images at this bound stay within about 170 MB.
const long long largestImagePixels = 4096LL * 3072;

// The BMP file header, in front of every info header.
const long long fileHeaderBytes = 14;

// The allowance for run-length data of an image of width x rows: a plain
// encoder writes at most two bytes a pixel (one-pixel runs) and an end of
// line for each row, and never decodes more than a row's worth of overrun.
long long runLengthAllowedBytes(long long width, long long rows);
long long runLengthAllowedPixels(long long width, long long rows);

// BMP compression methods, as the program hands them to SDL.
const std::uint32_t uncompressed = 0;
const std::uint32_t runLength8 = 1;
const std::uint32_t runLength4 = 2;
const std::uint32_t bitFields = 3;

// Where the parts of a checked bitmap lie in its file, and what they are.
struct BitmapLayout {
    long long width = 0;
    long long height = 0;  // as declared: negative for a top-down file
    unsigned bits = 0;
    // Uncompressed, run-length or bit fields: every 16- and 32-bit file is
    // given as bit fields, with its masks spelt out.
    std::uint32_t compression = uncompressed;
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
};

// How much of the file's start checkHeader looks at: the file header, the
// longest info header and the bit-field masks that may follow a short one.
const long long headerBytesWanted = fileHeaderBytes + 124 + 16;

// Why the file must not be handed to SDL, judged by its first got bytes
// (all of headerBytesWanted that it has) and its size; or an empty string,
// with layout filled in.
std::string checkHeader(const unsigned char* bytes, long long got, long long fileBytes,
                        BitmapLayout& layout);

// Why the run-length data must not be handed to SDL: data holds the first
// layout.pixelBytes bytes of it. Or an empty string, with used set to the
// bytes up to and including its end-of-bitmap.
std::string checkRuns(const unsigned char* data, const BitmapLayout& layout, long long& used);

// Whether checked 4-bit run-length data (the used bytes that checkRuns
// found) has a run or a move that begins or ends between the two pixels of
// a byte: a run of an odd length, or a move across the row.
bool runsSplitBytes(const unsigned char* data, long long used);

#endif
