// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_TESTS_BITMAP_H
#define ZEMBROLT_TESTS_BITMAP_H

// Writes small BMP files for the tests: uncompressed at every bit depth that
// the format has, so that fixtures can show each way of drawing and of
// failing.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

const Rgb keyColor{255, 0, 255};

// A 24-bit bottom-up BMP of width x height whose pixel (x, y), counted from
// the top-left, is pixel(x, y).
std::string bmp24(int width, int height, const std::function<Rgb(int, int)>& pixel);

// A BMP at any of 1, 4, 8, 16, 24 or 32 bits per pixel. Palette depths take
// palette indices from index(x, y) and write the palette given; 16 bits is
// 5-5-5 and 32 bits is 8-8-8 from colour(x, y). topDown stores the rows
// first to last with a negative height.
std::string bmpAtDepth(int bits, int width, int height, const std::vector<Rgb>& palette,
                       const std::function<int(int, int)>& index,
                       const std::function<Rgb(int, int)>& colour, bool topDown = false);

// A small sample BMP at any depth, for fixtures that only change its
// header: palette depths index a palette of colours entries (every index
// the depth has, when colours is negative) with x + y.
std::string sampleBmp(int bits, int width, int height, int colours = -1);

// An 8-bit run-length BMP of width x height with a 256-colour palette
// (index 1 the key colour) whose pixel data is runs, taken as given.
std::string bmpRunLength8(int width, int height, const std::string& runs);

// The same at 4 bits per pixel (compression 2) with a 16-colour palette.
std::string bmpRunLength4(int width, int height, const std::string& runs);

// Run-length files at the program's allowance for run-length data, or one
// step past it (past true). The allowance is two bytes a pixel and four a
// row, with 32 to spare, and the pixels plus 256 a row decoded, with 16.
// No run goes past the end of its row; rows past the image's top, which
// decoders skip, hold what the image has no room for:
//   moves         a 1 x 1 RLE8 image of 9 four-byte moves (10 past it);
//   absoluteRuns  a 200 x 1 RLE4 image whose absolute runs, two pixels a
//                 byte, decode 472 pixels (473) in three rows;
//   longRuns      a 200 x 1 RLE8 image whose encoded runs decode 472
//                 pixels (473) in three rows.
enum class RunLengthEdge { moves, absoluteRuns, longRuns };
std::string runLengthAtAllowance(RunLengthEdge edge, bool past);

// A BMP in any layout the format has, for fixtures that show how each is
// read. value(x, y), counted from the top-left, is the pixel as stored: a
// palette index, a packed 16- or 32-bit value, or 0xRRGGBB at 24 bits.
struct BmpParts {
    int bits = 24, width = 5, height = 3;
    bool topDown = false;
    unsigned infoBytes = 40;         // 12 (OS/2 1.x), 40, 52, 56, 64, 108 or 124
    std::uint32_t compression = 0;   // 3 and 6 write masks, where the header keeps them
    std::vector<std::uint32_t> masks;  // red, green, blue (and alpha)
    std::vector<Rgb> table;          // palette, or the colour table of 16 and 32 bits
    long long coloursUsed = -1;      // the header's count; -1: the table's size
    std::string gap;                 // bytes between the table and the pixels
    // An embedded colour profile (124-byte header only): before the pixels,
    // after the gap, or at the end of the file.
    enum class Profile { none, beforePixels, atTheEnd } profile = Profile::none;
    bool lastRowPadding = true;
};
std::string bmpFromParts(const BmpParts& parts, const std::function<std::uint32_t(int, int)>& value);

// The same pixel data run-length encoded, with a palette of 1 << bits
// entries: the runs as given.
std::string bmpRunLengthFromParts(const BmpParts& parts, const std::string& runs);

// Little-endian field access, for tests that damage headers on purpose.
void putU16(std::string& bytes, size_t at, unsigned value);
void putU32(std::string& bytes, size_t at, std::uint32_t value);

#endif
