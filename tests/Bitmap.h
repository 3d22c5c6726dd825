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
// step past it (past true). The allowance is one command per pixel and two
// per row, and the pixels plus 256 a row decoded, each with 16 to spare:
//   moves         a 1 x 1 RLE8 image of 19 moves (20 past it);
//   absoluteRuns  a 1 x 1 RLE4 image whose absolute runs, two pixels a byte,
//                 decode 273 pixels (274);
//   longRuns      a 4 x 3 RLE8 image whose encoded runs decode 796 pixels
//                 (797).
enum class RunLengthEdge { moves, absoluteRuns, longRuns };
std::string runLengthAtAllowance(RunLengthEdge edge, bool past);

// Little-endian field access, for tests that damage headers on purpose.
void putU16(std::string& bytes, size_t at, unsigned value);
void putU32(std::string& bytes, size_t at, std::uint32_t value);

#endif
