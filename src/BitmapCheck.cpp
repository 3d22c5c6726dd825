// SPDX-License-Identifier: MIT
#include "BitmapCheck.h"

#include <cstdio>

namespace {

std::string because(const char* format, long long a, long long b = 0, long long c = 0)
{
    char text[240];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

unsigned readU16(const unsigned char* at)
{
    return unsigned(at[0]) | unsigned(at[1]) << 8;
}

std::uint32_t readU32(const unsigned char* at)
{
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}

// Bit fields with an alpha mask too (Windows CE). The program draws no
// alpha, so these are handed on as plain bit fields.
const std::uint32_t alphaBitFields = 6;

// An SDL 1.2 surface keeps its pitch in 16 bits, and every image ends up
// converted to the 32-bit display format: 16383 pixels is the widest row
// that fits.
const long long widest = 16383;
// SDL 1.2 blits and clips a whole image through an SDL_Rect, whose height
// is 16 bits.
const long long tallest = 65535;

int countBits(std::uint32_t mask)
{
    int n = 0;
    for (; mask != 0; mask &= mask - 1)
        ++n;
    return n;
}

// Why SDL cannot draw these bit-field masks as the format means them. SDL
// 1.2 holds 8 bits a channel, and sdl12-compat takes only the layouts that
// SDL2 names: 5-5-5 and 5-6-5 at 16 bits, and a byte a channel at 32, with
// red and blue either way round.
std::string checkMasks(const std::uint32_t masks[3], unsigned bits)
{
    static const char* const names[3] = {"red", "green", "blue"};
    for (int i = 0; i < 3; ++i)
        if (countBits(masks[i]) > 8)
            return because("colour channels wider than 8 bits (a %lld-bit ", countBits(masks[i])) +
                   names[i] + " mask), which SDL 1.2 cannot draw";
    static const std::uint32_t drawn16[][3] = {{0x7c00, 0x03e0, 0x001f},
                                               {0xf800, 0x07e0, 0x001f}};
    static const std::uint32_t drawn32[][3] = {{0x00ff0000, 0x0000ff00, 0x000000ff},
                                               {0xff000000, 0x00ff0000, 0x0000ff00}};
    for (const auto& drawn : bits == 16 ? drawn16 : drawn32) {
        bool same = masks[1] == drawn[1] && ((masks[0] == drawn[0] && masks[2] == drawn[2]) ||
                                             (masks[0] == drawn[2] && masks[2] == drawn[0]));
        if (same)
            return "";
    }
    char text[240];
    std::snprintf(text, sizeof text,
                  "bit-field masks 0x%x, 0x%x and 0x%x (red, green, blue) at %u bits, where SDL "
                  "1.2 draws only %s",
                  unsigned(masks[0]), unsigned(masks[1]), unsigned(masks[2]), bits,
                  bits == 16 ? "5-5-5 and 5-6-5" : "8 bits a channel in whole bytes");
    return text;
}
}

long long runLengthAllowedBytes(long long width, long long rows)
{
    return 2 * (width * rows + 2 * rows + 16);
}

long long runLengthAllowedPixels(long long width, long long rows)
{
    return width * rows + 256 * rows + 16;
}

std::string checkHeader(const unsigned char* bytes, long long got, long long fileBytes,
                        BitmapLayout& layout)
{
    layout = BitmapLayout();
    if (got < 2 || bytes[0] != 'B' || bytes[1] != 'M')
        return "not a BMP file (it does not start with \"BM\")";
    if (got < fileHeaderBytes + 4)
        return because("BMP header cut short: the file has only %lld bytes", fileBytes);

    long long pixelOffset = readU32(bytes + 10);
    long long info = readU32(bytes + 14);
    // The Windows headers of every version and OS/2's 12- and 64-byte
    // ones: SDL reads the 12 bytes of the core header, or the first 40 of
    // any other, which all share.
    if (info != 12 && info != 40 && info != 52 && info != 56 && info != 64 && info != 108 &&
        info != 124)
        return because("BMP header size %lld, which the format does not define (it has 12, 40, "
                       "52, 56, 64, 108 and 124)",
                       info);
    long long fieldsEnd = fileHeaderBytes + (info == 12 ? 12 : 40);
    if (got < fieldsEnd || fileBytes < fileHeaderBytes + info)
        return because("BMP header cut short: the file has only %lld bytes", fileBytes);

    long long height;
    unsigned planes;
    std::uint32_t compression = uncompressed;
    long long colorsUsed = 0;
    if (info == 12) {
        layout.width = readU16(bytes + 18);
        height = readU16(bytes + 20);
        planes = readU16(bytes + 22);
        layout.bits = readU16(bytes + 24);
        layout.entryBytes = 3;
    } else {
        layout.width = std::int32_t(readU32(bytes + 18));
        height = std::int32_t(readU32(bytes + 22));
        planes = readU16(bytes + 26);
        layout.bits = readU16(bytes + 28);
        compression = readU32(bytes + 30);
        colorsUsed = readU32(bytes + 46);
    }
    layout.height = height;
    const unsigned bits = layout.bits;

    if (planes != 1)
        return because("%lld colour planes in the BMP header, where the format has 1", planes);
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return because("%lld bits per pixel, which the format does not define (it has 1, 2, 4, "
                       "8, 16, 24 and 32)",
                       bits);
    bool fieldsFit = (compression == bitFields || compression == alphaBitFields) &&
                     (bits == 16 || bits == 32) && info != 64;
    bool compressionFits = compression == uncompressed || fieldsFit ||
                           (compression == runLength8 && bits == 8) ||
                           (compression == runLength4 && bits == 4);
    if (!compressionFits)
        return because(info == 64 ? "compression method %lld does not suit %lld bits per pixel "
                                    "in an OS/2 header"
                                  : "compression method %lld does not suit %lld bits per pixel",
                       compression, bits);
    const bool runLength = compression == runLength8 || compression == runLength4;
    if (layout.width < 1 || layout.width > widest)
        return because("width of %lld pixels (it must be 1 to %lld)", layout.width, widest);
    // Negative heights are top-down files.
    long long rows = height < 0 ? -height : height;
    if (rows < 1 || rows > tallest)
        return because("height of %lld pixels (it must be 1 to %lld, or -1 to -%lld)", height,
                       tallest, tallest);
    if (runLength && height < 0)
        return "a top-down run-length file (its height is negative), which the format does not "
               "allow";
    const long long pixels = layout.width * rows;
    if (pixels > largestImagePixels)
        return because("%lld x %lld pixels is larger than the program takes (%lld pixels)",
                       layout.width, rows, largestImagePixels);

    // Bit-field masks come right after the 40 bytes that every Windows
    // header shares: inside the longer headers, or just after a 40-byte
    // one.
    long long headerEnd = fileHeaderBytes + info;
    if (bits == 16 || bits == 32) {
        layout.compression = bitFields;
        if (fieldsFit) {
            if (info == 40)
                headerEnd += compression == alphaBitFields ? 16 : 12;
            if (got < fileHeaderBytes + 52 || fileBytes < headerEnd)
                return because("BMP header cut short: the file has only %lld bytes", fileBytes);
            for (int i = 0; i < 3; ++i)
                layout.masks[i] = readU32(bytes + 54 + 4 * i);
            std::string problem = checkMasks(layout.masks, bits);
            if (!problem.empty())
                return problem;
        } else if (bits == 16) {
            layout.masks[0] = 0x7c00, layout.masks[1] = 0x03e0, layout.masks[2] = 0x001f;
        } else {
            layout.masks[0] = 0xff0000, layout.masks[1] = 0x00ff00, layout.masks[2] = 0x0000ff;
        }
    } else {
        layout.compression = compression;
    }
    if (pixelOffset >= fileBytes)
        return because("pixel data offset %lld is past the end of the file (%lld bytes)",
                       pixelOffset, fileBytes);
    if (pixelOffset < headerEnd)
        return because("pixel data offset %lld lies inside the BMP header, which ends at %lld",
                       pixelOffset, headerEnd);
    layout.pixelsAt = pixelOffset;

    if (bits <= 8) {
        layout.paletteSize = 1u << bits;
        if (colorsUsed > layout.paletteSize)
            return because("palette of %lld colours, more than a %lld-bit pixel can index "
                           "(%lld)",
                           colorsUsed, bits, layout.paletteSize);
        long long declared = colorsUsed != 0 ? colorsUsed : layout.paletteSize;
        // Some writers leave the count at 0 and keep only the colours they
        // use, the pixels right after them: what lies past the pixel data's
        // offset is not palette.
        long long room = (pixelOffset - headerEnd) / layout.entryBytes;
        layout.paletteAt = headerEnd;
        layout.paletteInFile = unsigned(declared < room ? declared : room);
    }

    const long long available = fileBytes - pixelOffset;
    if (runLength) {
        // Moves and absolute runs count by their bytes, as SDL reads them:
        // sdl12-compat reads run-length data a byte at a time, so the bytes
        // are what its time goes on.
        const long long allowedBytes = runLengthAllowedBytes(layout.width, rows);
        layout.runsGoOn = available > allowedBytes;
        layout.pixelBytes = layout.runsGoOn ? allowedBytes : available;
        layout.pixelBytesInFile = layout.pixelBytes;
        return "";
    }
    // Rows are padded to four bytes.
    long long rowBytes = (layout.width * bits + 31) / 32 * 4;
    long long lastRowBytes = (layout.width * bits + 7) / 8;
    layout.pixelBytes = rowBytes * rows;
    layout.pixelBytesInFile = available < layout.pixelBytes ? available : layout.pixelBytes;
    // The last row's padding carries no pixels; a file that lacks it is
    // handed on with the padding put back.
    long long needed = rowBytes * (rows - 1) + lastRowBytes;
    if (available < needed)
        return because("file too short: it holds %lld bytes of pixels where its header "
                       "declares %lld",
                       available, layout.pixelBytes);
    return "";
}

// Walks run-length data as SDL's decoder would, without drawing it, and
// refuses data that would keep the decoder busy far longer than its image
// needs (SDL decodes every command and every run it is given, inside the
// image or not), and data that SDL would fail on only after it has
// allocated the image: data that is cut short, or that ends without its
// end-of-bitmap.
std::string checkRuns(const unsigned char* data, const BitmapLayout& layout, long long& used)
{
    const long long rows = layout.height < 0 ? -layout.height : layout.height;
    const long long allowedPixels = runLengthAllowedPixels(layout.width, rows);
    const bool fourBit = layout.compression == runLength4;
    const long long size = layout.pixelBytes;
    auto tooLong = [&] {
        return because("run-length data far longer than its %lld x %lld pixels need",
                       layout.width, rows);
    };
    // What stops the walk at the end of what was read: data that goes on
    // past it is far too long, and data that ends there is unfinished.
    auto stopped = [&](const char* unfinished) {
        return layout.runsGoOn ? tooLong() : std::string(unfinished);
    };
    long long at = 0, decoded = 0;
    for (;;) {
        if (at == size)
            return stopped("run-length data ends without its end-of-bitmap");
        if (at + 2 > size)
            return stopped("run-length data cut short in the middle of a command");
        int count = data[at], value = data[at + 1];
        at += 2;
        if (count > 0) {
            decoded += count;
        } else if (value == 1) {
            used = at;
            return "";
        } else if (value == 2) {
            at += 2;
        } else if (value > 2) {
            // Absolute mode: value pixels, padded to a whole 16-bit word.
            long long dataBytes = fourBit ? (value + 1) / 2 : value;
            at += dataBytes + (dataBytes & 1);
            decoded += value;
        }
        if (decoded > allowedPixels)
            return tooLong();
        if (at > size)
            return stopped("run-length data cut short in the middle of a command");
    }
}

bool runsSplitBytes(const unsigned char* data, long long used)
{
    for (long long at = 0; at + 2 <= used;) {
        int count = data[at], value = data[at + 1];
        at += 2;
        if (count > 0) {
            if (count & 1)
                return true;
        } else if (value == 2) {
            if (at < used && data[at] != 0)
                return true;
            at += 2;
        } else if (value > 2) {
            if (value & 1)
                return true;
            long long dataBytes = (value + 1) / 2;
            at += dataBytes + (dataBytes & 1);
        }
    }
    return false;
}
