// SPDX-License-Identifier: MIT
#include "BadBitmaps.h"

#include "Bitmap.h"
#include "bitmap/BitmapHeader.h"

#include <cstdint>

namespace {
std::string validBmp(int bits, int width = 8, int height = 6)
{
    return sampleBmp(bits, width, height);
}

std::string withU16(std::string bytes, size_t at, unsigned value)
{
    putU16(bytes, at, value);
    return bytes;
}

std::string withU32(std::string bytes, size_t at, std::uint32_t value)
{
    putU32(bytes, at, value);
    return bytes;
}

std::string repeated(const std::string& piece, size_t bytes)
{
    std::string out;
    out.reserve(bytes + piece.size());
    while (out.size() < bytes)
        out += piece;
    return out;
}

const std::string endOfBitmap("\0\1", 2);

std::string bitFields(int bits, std::vector<std::uint32_t> masks)
{
    BmpParts p;
    p.bits = bits;
    p.compression = 3;
    p.masks = std::move(masks);
    return bmpFromParts(p, [](int x, int y) { return std::uint32_t(x * 1000 + y); });
}

// An 8-bit run-length file of width x height stored top-down (its height
// negative), which the format does not allow.
std::string topDownRunLength8(int width, int height, const std::string& runs)
{
    std::string b = bmpRunLength8(width, height, runs);
    putU32(b, bmpAt::height, std::uint32_t(-height));
    return b;
}

}

const std::vector<BadFile>& badFiles()
{
    static const std::vector<BadFile> files = {
    {"Empty", [] { return std::string(); }, "the file is empty"},
    {"Text", [] { return std::string("this is not a picture\n"); }, "not a BMP file"},
    {"PngSignature", [] { return std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'x'); },
     "not a BMP file"},
    {"CutInTheFileHeader", [] { return validBmp(24).substr(0, 12); }, "cut short"},
    {"CutInTheInfoHeader", [] { return validBmp(24).substr(0, 40); }, "cut short"},
    {"HeaderSize41", [] { return withU32(validBmp(24), bmpAt::infoSize, 41); }, "header size 41"},
    {"HeaderSize44", [] { return withU32(validBmp(24), bmpAt::infoSize, 44); },
     "BMP header size 44, which the format does not define"},
    {"HeaderSizeHuge", [] { return withU32(validBmp(24), bmpAt::infoSize, 0x7fffffff); },
     "header size"},
    {"TwoPlanes", [] { return withU16(validBmp(24), bmpAt::planes, 2); }, "planes"},
    {"ZeroPlanes", [] { return withU16(validBmp(8), bmpAt::planes, 0); }, "planes"},
    // A 1-bit file whose depth reads 49153: classic SDL 1.2.15 accepts it and
    // then crashes converting it to the display format.
    {"OneBitClaiming49153Bits", [] { return withU16(validBmp(1), bmpAt::bits, 49153); },
     "49153 bits per pixel"},
    {"ZeroBits", [] { return withU16(validBmp(24), bmpAt::bits, 0); }, "0 bits per pixel"},
    {"FifteenBits", [] { return withU16(validBmp(16), bmpAt::bits, 15); }, "15 bits per pixel"},
    {"SixtyFourBits", [] { return withU16(validBmp(32), bmpAt::bits, 64); }, "64 bits per pixel"},
    {"BitFieldsAt24Bits", [] { return withU32(validBmp(24), bmpAt::compression, 3); },
     "compression method 3"},
    {"RunLength8At24Bits", [] { return withU32(validBmp(24), bmpAt::compression, 1); },
     "compression method 1"},
    {"RunLength4At8Bits", [] { return withU32(validBmp(8), bmpAt::compression, 2); },
     "compression method 2"},
    {"BitFieldsInAnOs2Header",
     [] {
         BmpParts p;
         p.bits = 16;
         p.infoBytes = 64;
         p.compression = 3;
         p.masks = {0x7c00, 0x03e0, 0x001f};
         return bmpFromParts(p, [](int x, int) { return std::uint32_t(x); });
     },
     "in an OS/2 header"},
    {"JpegCompression", [] { return withU32(validBmp(24), bmpAt::compression, 4); },
     "compression method 4"},
    {"ZeroWidth", [] { return withU32(validBmp(24), bmpAt::width, 0); }, "width of 0"},
    {"NegativeWidth", [] { return withU32(validBmp(24), bmpAt::width, std::uint32_t(-8)); },
     "width of -8"},
    {"WidthPastSixteenBitPitch", [] { return withU32(validBmp(32), bmpAt::width, 16384); },
     "width of 16384"},
    // sdl12-compat tries to read such a width and runs for many seconds.
    {"WidthOfAHundredMillion", [] { return withU32(validBmp(24), bmpAt::width, 100000000); },
     "width of 100000000"},
    {"ZeroHeight", [] { return withU32(validBmp(24), bmpAt::height, 0); }, "height of 0"},
    {"HeightPastSixteenBits", [] { return withU32(validBmp(24), bmpAt::height, 65536); },
     "height of 65536"},
    // sdl12-compat runs out of time or memory on such a top-down height.
    {"TopDownHeightOfMinus700Million",
     [] { return withU32(validBmp(24), bmpAt::height, std::uint32_t(-700000000)); },
     "height of -700000000"},
    {"LowestHeight", [] { return withU32(validBmp(24), bmpAt::height, 0x80000000u); },
     "height of -2147483648"},
    {"PaletteLargerThanTheDepth", [] { return withU32(validBmp(8), bmpAt::coloursUsed, 300); },
     "palette of 300 colours"},
    {"OneBitPaletteOf256", [] { return sampleBmp(1, 8, 6, 256); },
     "palette of 256 colours, more than a 1-bit pixel can index (2)"},
    {"FourBitPaletteOf257", [] { return withU32(validBmp(4), bmpAt::coloursUsed, 257); },
     "palette of 257 colours"},
    // Sizes past the bound, however little the file holds: sdl12-compat
    // allocated 1.35 GB for this 64-byte-long run-length file, and classic
    // SDL took 2 GB and 7 s for the 33 MB 1-bit one.
    {"RunLengthDeclaring16383Squared", [] { return bmpRunLength8(16383, 16383, endOfBitmap); },
     "16383 x 16383 pixels is larger than the program takes"},
    {"OneBit16383Squared",
     [] {
         std::string bytes = validBmp(1, 8, 1);
         putU32(bytes, bmpAt::width, 16383);
         putU32(bytes, bmpAt::height, 16383);
         bytes.resize(bytes.size() - 4 + size_t(2052) * 16383, '\x5a');
         putU32(bytes, 2, std::uint32_t(bytes.size()));
         return bytes;
     },
     "larger than the program takes"},
    {"JustPastTheBound", [] { return validBmp(1, 4097, 3072); },
     "4097 x 3072 pixels is larger than the program takes (12582912 pixels)"},
    // Runs that the decoder would spend seconds on, for a 1 x 1 image.
    {"RunLengthTinyImageWithMegabytesOfLongRuns",
     [] { return bmpRunLength8(1, 1, repeated(std::string("\xff\x05", 2), 4 << 20) + endOfBitmap); },
     "run-length data far longer than its 1 x 1 pixels need"},
    {"RunLengthTinyImageWithMegabytesOfEmptyMoves",
     [] { return bmpRunLength8(1, 1, repeated(std::string("\0\2\0\0", 4), 1 << 20)); },
     "run-length data far longer"},
    // One step past each part of the allowance.
    {"RunLengthMovesPastTheAllowance",
     [] { return runLengthAtAllowance(RunLengthEdge::moves, true); }, "run-length data far longer"},
    {"RunLength4AbsoluteRunsPastTheAllowance",
     [] { return runLengthAtAllowance(RunLengthEdge::absoluteRuns, true); },
     "run-length data far longer"},
    {"RunLengthLongRunsPastTheAllowance",
     [] { return runLengthAtAllowance(RunLengthEdge::longRuns, true); },
     "run-length data far longer"},
    // Bit fields that SDL 1.2 cannot draw as the format means them: wider
    // than a byte (classic SDL drew them black), or a layout that
    // sdl12-compat does not know.
    {"TenBitChannels", [] { return bitFields(32, {0x3ff00000, 0x000ffc00, 0x000003ff}); },
     "colour channels wider than 8 bits (a 10-bit red mask)"},
    {"BitFieldsWithASplitChannel", [] { return bitFields(16, {0x7c00, 0x0360, 0x001f}); },
     "where each channel must be one run of bits of its own"},
    {"BitFieldsWithoutBlue", [] { return bitFields(32, {0x00ff0000, 0x0000ff00, 0}); },
     "where each channel must be one run of bits of its own"},
    {"BitFieldsTwoChannelsInOneByte", [] { return bitFields(32, {0x00ff0000, 0x000000ff, 0x000000ff}); },
     "where each channel must be one run of bits of its own"},
    // sdl12-compat drew these as if bottom-up.
    {"TopDownRunLength",
     [] { return topDownRunLength8(2, 2, std::string("\x02\x01\0\0\x02\x01\0\1", 8)); },
     "a top-down run-length file"},
    // sdl12-compat allocated the image for these and then failed.
    // Exactly the byte allowance of a 1 x 1 image (38 bytes), with no
    // end-of-bitmap: unfinished, not too long.
    {"RunLengthFillingItsAllowanceWithoutItsEnd",
     [] { return bmpRunLength8(1, 1, repeated(std::string("\0\2\0\0", 4), 36) + std::string("\x01\x00", 2)); },
     "run-length data ends without its end-of-bitmap"},
    {"RunLengthWithoutItsEnd",
     [] { return bmpRunLength8(2, 2, std::string("\x02\x01\0\0\x02\x01", 6)); },
     "run-length data ends without its end-of-bitmap"},
    {"RunLengthCutInAnAbsoluteRun",
     [] { return bmpRunLength8(8, 2, std::string("\0\x05\x01\x02", 4)); },
     "run-length data cut short"},
    {"PixelOffsetInsideTheHeader", [] { return withU32(validBmp(24), bmpAt::pixelOffset, 20); },
     "pixel data offset 20 lies inside the BMP header"},
    {"PixelOffsetPastTheEnd", [] { return withU32(validBmp(24), bmpAt::pixelOffset, 1000000); },
     "offset 1000000"},
    // Each edge of the header's end and of the file's.
    {"PixelOffsetAtTheFileSize",
     [] {
         std::string b = validBmp(24);
         return withU32(b, bmpAt::pixelOffset, std::uint32_t(b.size()));
     },
     "is past the end of the file"},
    {"PixelOffsetIntoTheMasks",
     [] {
         return withU32(bitFields(16, {0xf800, 0x07e0, 0x001f}), bmpAt::pixelOffset, 14 + 40 + 8);
     },
     "pixel data offset 62 lies inside the BMP header, which ends at 66"},
    {"PixelOffsetIntoTheAlphaMask",
     [] {
         BmpParts p;
         p.bits = 32;
         p.compression = 6;
         p.masks = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
         std::string b = bmpFromParts(p, [](int x, int) { return std::uint32_t(x); });
         return withU32(b, bmpAt::pixelOffset, 14 + 40 + 12);
     },
     "pixel data offset 66 lies inside the BMP header, which ends at 70"},
    {"BitFieldMasksCutShort",
     [] { return bitFields(16, {0xf800, 0x07e0, 0x001f}).substr(0, 14 + 40 + 8); },
     "BMP header cut short: the file has only 62 bytes"},
    {"OneRowTopDownRunLength",
     [] { return topDownRunLength8(2, 1, std::string("\x02\x01\0\1", 4)); },
     "a top-down run-length file"},
    {"PixelsCutShort", [] { std::string b = validBmp(24); return b.substr(0, b.size() - 1); },
     "file too short"},
    {"HeightLargerThanThePixels", [] { return withU32(validBmp(32), bmpAt::height, 7); },
     "file too short"},
    // Top-down (a negative height), one byte short: the program's own
    // reason, before SDL allocates the image and fails on its own.
    {"TopDownOneByteShort",
     [] {
         std::string b = withU32(validBmp(24), bmpAt::height, std::uint32_t(-6));
         return b.substr(0, b.size() - 1);
     },
     "file too short"},
};
    return files;
}

const std::vector<std::string>& endToEndBadFileNames()
{
    static const std::vector<std::string> names = {
        "Empty", "Text", "OneBitClaiming49153Bits", "TopDownHeightOfMinus700Million",
        "RunLengthDeclaring16383Squared", "OneBit16383Squared",
        "RunLengthTinyImageWithMegabytesOfLongRuns", "RunLengthCutInAnAbsoluteRun",
        "TenBitChannels", "PixelOffsetPastTheEnd", "PixelsCutShort"};
    return names;
}
