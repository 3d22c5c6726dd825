// SPDX-License-Identifier: MIT
// Writes the fuzzer's seed bitmaps into a directory: small valid BMPs at
// every bit depth and in every layout that SDL 1.2 reads.
//   make_seeds DIR

#include "Bitmap.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// One diagonal family of pixels takes the key colour, so a keyed blit of a seed has pixels to skip
// as well as to draw: (1, 2) sums to 5 and is keyed, while (1, 0) gives 23, 0, 0.
Rgb colour(int x, int y)
{
    if ((x + 2 * y) % 5 == 0)
        return keyColor;
    return Rgb{x * 23 % 256, y * 41 % 256, (x * y) % 256};
}

// Not reduced to the depth here: (5, 3) gives 18, more than 4 bits hold. fromParts takes the
// remainder itself.
int index(int x, int y)
{
    return x * 3 + y;
}

// Fills all 2^bits entries, with the key colour at index 1, so indexed seeds hold keyed pixels
// too. Entry 2, for example, is 106, 34, 202.
std::vector<Rgb> palette(int bits)
{
    std::vector<Rgb> out;
    for (int i = 0; i < (1 << bits); ++i)
        out.push_back(i == 1 ? keyColor : Rgb{i * 53 % 256, i * 17 % 256, i * 101 % 256});
    return out;
}

// 8-bit run-length data: each row as a run and a literal stretch.
std::string runLength8(int width, int height)
{
    // Only the headers and the palette of this uncompressed bitmap are kept; its pixels are
    // replaced below.
    std::string bytes = bmpAtDepth(8, width, height, palette(8), index, colour);
    std::string data;
    for (int y = 0; y < height; ++y) {
        // A run is a count and an index. The first row stored repeats index 1, the key colour.
        data += char(4);
        data += char(y + 1);
        // A zero and then a count opens a literal stretch. Counts 0 to 2 are escape codes instead,
        // so width must be at least 7, and at most 259 for the count to fit its byte.
        data += char(0);
        data += char(width - 4);
        for (int x = 4; x < width; ++x)
            data += char(x);
        // Literal stretches are padded to an even length: at width 9 five indices follow, then one
        // zero.
        if ((width - 4) % 2)
            data += char(0);
        // Ends the row. The explicit length is needed, as the constructor would otherwise stop at
        // the first zero and append nothing.
        data += std::string("\0\0", 2);
    }
    // Ends the bitmap.
    data += std::string("\0\1", 2);
    size_t offset = 54 + 256 * 4;
    bytes = bytes.substr(0, offset) + data;
    // File size, compression (1 is 8-bit run-length) and data size must all be rewritten to match
    // the new pixel data.
    putU32(bytes, 2, std::uint32_t(bytes.size()));
    putU32(bytes, 30, 1);
    putU32(bytes, 34, std::uint32_t(data.size()));
    return bytes;
}

// 4-bit run-length data.
std::string runLength4(int width, int height)
{
    std::string bytes = bmpAtDepth(4, width, height, palette(4), index, colour);
    std::string data;
    for (int y = 0; y < height; ++y) {
        data += char(width);
        // The two nibbles alternate along the run: row 0 draws indices 1, 2, 1, 2, and row 1 draws
        // 1, 3, 1, 3.
        data += char(0x12 + y);
        data += std::string("\0\0", 2);
    }
    data += std::string("\0\1", 2);
    size_t offset = 54 + 16 * 4;
    bytes = bytes.substr(0, offset) + data;
    putU32(bytes, 2, std::uint32_t(bytes.size()));
    putU32(bytes, 30, 2);
    putU32(bytes, 34, std::uint32_t(data.size()));
    return bytes;
}

// 16 or 32 bits with explicit masks (BI_BITFIELDS) after the header.
std::string bitFields(int bits, int width, int height, std::uint32_t red, std::uint32_t green,
                      std::uint32_t blue)
{
    std::string plain = bmpAtDepth(bits, width, height, {}, index, colour);
    std::string masks(12, '\0');
    putU32(masks, 0, red);
    putU32(masks, 4, green);
    putU32(masks, 8, blue);
    // The pixel words are carried over unchanged, whatever the masks; the 12 mask bytes move them
    // from offset 54 to 66.
    std::string bytes = plain.substr(0, 54) + masks + plain.substr(54);
    putU32(bytes, 2, std::uint32_t(bytes.size()));
    putU32(bytes, 10, 66);
    putU32(bytes, 30, 3);
    return bytes;
}

// The OS/2 core header: 12 bytes, 16-bit sizes, 3-byte palette entries.
std::string coreHeader24(int width, int height)
{
    std::string plain = bmpAtDepth(24, width, height, {}, index, colour);
    // Keeps the 14-byte file header and room for the 12-byte core header, whose fields are all
    // overwritten below because they are narrower and lie elsewhere than in the 40-byte one.
    std::string bytes = plain.substr(0, 26) + plain.substr(54);
    putU32(bytes, 2, std::uint32_t(bytes.size()));
    putU32(bytes, 10, 26);
    putU32(bytes, 14, 12);
    putU16(bytes, 18, unsigned(width));
    putU16(bytes, 20, unsigned(height));
    putU16(bytes, 22, 1);
    putU16(bytes, 24, 24);
    return bytes;
}

// A version 5 header (124 bytes) in front of 24-bit pixels.
std::string v5Header24(int width, int height)
{
    std::string plain = bmpAtDepth(24, width, height, {}, index, colour);
    // The 84 added header bytes stay zero, and the pixels move to offset 138.
    std::string bytes = plain.substr(0, 54) + std::string(124 - 40, '\0') + plain.substr(54);
    putU32(bytes, 2, std::uint32_t(bytes.size()));
    putU32(bytes, 10, 14 + 124);
    putU32(bytes, 14, 124);
    return bytes;
}

// The layouts whose palette, masks or pixels lie where a 40-byte header
// would not put them.
std::string fromParts(int bits, unsigned infoBytes, std::uint32_t compression,
                      std::vector<std::uint32_t> masks, int tableEntries,
                      BmpParts::Profile profile = BmpParts::Profile::none)
{
    BmpParts p;
    p.bits = bits;
    p.width = 6;
    p.height = 4;
    p.infoBytes = infoBytes;
    p.compression = compression;
    p.masks = std::move(masks);
    // The count is the caller's, not derived from bits, so that a 16-bit seed can carry a colour
    // table as well.
    for (int i = 0; i < tableEntries; ++i)
        p.table.push_back(i == 1 ? keyColor : Rgb{i * 53 % 256, i * 17 % 256, i * 101 % 256});
    p.profile = profile;
    return bmpFromParts(p, [bits](int x, int y) {
        // Indices wrap to the depth: at 4 bits, (5, 3) gives 18 and is stored as 2.
        return bits <= 8 ? std::uint32_t(index(x, y) % (1 << bits)) : std::uint32_t(x * 0x10305 + y * 0x2211);
    });
}

}

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    // Every seed is built in memory before the first file is written.
    struct Seed {
        const char* name;
        std::string bytes;
    } seeds[] = {
        {"1bit.bmp", bmpAtDepth(1, 13, 5, palette(1), index, colour)},
        {"4bit.bmp", bmpAtDepth(4, 9, 6, palette(4), index, colour)},
        {"8bit.bmp", bmpAtDepth(8, 7, 5, palette(8), index, colour)},
        {"8bit-small-palette.bmp", bmpAtDepth(8, 6, 4, {{255, 0, 255}, {9, 9, 9}, {200, 10, 10}},
                                              [](int x, int y) { return (x + y) % 3; }, colour)},
        {"16bit-555.bmp", bmpAtDepth(16, 7, 4, {}, index, colour)},
        {"16bit-565.bmp", bitFields(16, 5, 4, 0xf800, 0x07e0, 0x001f)},
        {"24bit.bmp", bmpAtDepth(24, 6, 5, {}, index, colour)},
        {"24bit-top-down.bmp", bmpAtDepth(24, 5, 4, {}, index, colour, true)},
        {"24bit-core-header.bmp", coreHeader24(5, 3)},
        {"24bit-v5-header.bmp", v5Header24(4, 3)},
        {"32bit.bmp", bmpAtDepth(32, 5, 5, {}, index, colour)},
        {"32bit-bitfields.bmp", bitFields(32, 4, 4, 0x00ff0000, 0x0000ff00, 0x000000ff)},
        {"8bit-rle.bmp", runLength8(9, 4)},
        {"4bit-rle.bmp", runLength4(8, 3)},
        {"8bit-v5-header-profile.bmp",
         fromParts(8, 124, 0, {}, 256, BmpParts::Profile::atTheEnd)},
        {"4bit-v4-header.bmp", fromParts(4, 108, 0, {}, 16)},
        {"1bit-core-header.bmp", fromParts(1, 12, 0, {}, 2)},
        {"16bit-colour-table.bmp", fromParts(16, 40, 0, {}, 16)},
        {"32bit-v4-header-alpha.bmp",
         fromParts(32, 108, 3, {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000}, 0)},
        {"16bit-v5-header-bitfields.bmp",
         fromParts(16, 124, 3, {0xf800, 0x07e0, 0x001f, 0}, 0, BmpParts::Profile::atTheEnd)},
    };
    for (const Seed& seed : seeds) {
        std::ofstream out(dir + "/" + seed.name, std::ios::binary);
        out.write(seed.bytes.data(), std::streamsize(seed.bytes.size()));
        // Catches a failed open too, since the stream stays failed: DIR must already exist, as
        // nothing here creates it.
        if (!out) {
            std::fprintf(stderr, "make_seeds: cannot write %s\n", seed.name);
            return 1;
        }
    }
    return 0;
}
