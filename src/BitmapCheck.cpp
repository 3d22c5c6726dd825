// SPDX-License-Identifier: MIT
#include "BitmapCheck.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

std::string because(const char* format, long long a, long long b = 0, long long c = 0)
{
    char text[200];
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

// BMP compression methods.
const std::uint32_t uncompressed = 0;
const std::uint32_t runLength8 = 1;
const std::uint32_t runLength4 = 2;
const std::uint32_t bitFields = 3;
// Bit fields with an alpha mask too (Windows CE); sdl12-compat reads them.
const std::uint32_t alphaBitFields = 6;

const long long fileHeaderBytes = 14;

// An SDL 1.2 surface keeps its pitch in 16 bits, and every image ends up
// converted to the 32-bit display format: 16383 pixels is the widest row
// that fits.
const long long widest = 16383;
// SDL 1.2 blits and clips a whole image through an SDL_Rect, whose height
// is 16 bits.
const long long tallest = 65535;

struct Header {
    long long pixelOffset;
    long long infoBytes;
    long long width, rows;
    unsigned planes, bits;
    std::uint32_t compression;
    long long colorsUsed;
};

std::string checkHeader(const unsigned char* bytes, long long got, long long fileBytes,
                        Header& header)
{
    if (got < 2 || bytes[0] != 'B' || bytes[1] != 'M')
        return "not a BMP file (it does not start with \"BM\")";
    if (got < fileHeaderBytes + 4)
        return because("BMP header cut short: the file has only %lld bytes", fileBytes);

    header.pixelOffset = readU32(bytes + 10);
    header.infoBytes = readU32(bytes + 14);
    long long info = header.infoBytes;
    // The Windows headers of every version and OS/2's 12- and 64-byte
    // ones: SDL reads the 12 bytes of the core header, or the first 40 of
    // any other, which all share.
    if (info != 12 && info != 40 && info != 52 && info != 56 && info != 64 && info != 108 &&
        info != 124)
        return because("unsupported BMP header size %lld", info);
    long long fieldsEnd = fileHeaderBytes + (info == 12 ? 12 : 40);
    if (got < fieldsEnd || fileBytes < fileHeaderBytes + info)
        return because("BMP header cut short: the file has only %lld bytes", fileBytes);

    long long height;
    header.compression = uncompressed;
    header.colorsUsed = 0;
    if (info == 12) {
        header.width = readU16(bytes + 18);
        height = readU16(bytes + 20);
        header.planes = readU16(bytes + 22);
        header.bits = readU16(bytes + 24);
    } else {
        header.width = std::int32_t(readU32(bytes + 18));
        height = std::int32_t(readU32(bytes + 22));
        header.planes = readU16(bytes + 26);
        header.bits = readU16(bytes + 28);
        header.compression = readU32(bytes + 30);
        header.colorsUsed = readU32(bytes + 46);
    }
    unsigned bits = header.bits;
    std::uint32_t compression = header.compression;

    if (header.planes != 1)
        return because("%lld colour planes in the BMP header (it must be 1)", header.planes);
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return because("unsupported bit depth of %lld bits per pixel", bits);
    bool compressionFits = compression == uncompressed ||
                           (compression == runLength8 && bits == 8) ||
                           (compression == runLength4 && bits == 4) ||
                           ((compression == bitFields || compression == alphaBitFields) &&
                            (bits == 16 || bits == 32));
    if (!compressionFits)
        return because("compression method %lld does not suit %lld bits per pixel", compression,
                       bits);
    if (header.width < 1 || header.width > widest)
        return because("width of %lld pixels (it must be 1 to %lld)", header.width, widest);
    // Negative heights are top-down files.
    header.rows = height < 0 ? -height : height;
    if (header.rows < 1 || header.rows > tallest)
        return because("height of %lld pixels (it must be 1 to %lld, or -1 to -%lld)", height,
                       tallest, tallest);
    if (header.width * header.rows > largestImagePixels)
        return because("%lld x %lld pixels is larger than the program takes (%lld pixels)",
                       header.width, header.rows, largestImagePixels);
    // SDL reads palette images into an 8-bit surface of 256 colours.
    if (bits <= 8 && header.colorsUsed > 256)
        return because("palette of %lld colours (at most 256)", header.colorsUsed);
    if (header.pixelOffset >= fileBytes)
        return because("pixel data offset %lld is past the end of the file (%lld bytes)",
                       header.pixelOffset, fileBytes);
    if (compression == uncompressed || compression == bitFields ||
        compression == alphaBitFields) {
        // Rows are padded to four bytes; SDL does without the last row's
        // padding.
        long long rowBytes = (header.width * bits + 31) / 32 * 4;
        long long lastRowBytes = (header.width * bits + 7) / 8;
        long long pixelBytes = rowBytes * (header.rows - 1) + lastRowBytes;
        if (fileBytes - header.pixelOffset < pixelBytes)
            return because("file too short: it holds %lld bytes of pixels where its header "
                           "declares %lld",
                           fileBytes - header.pixelOffset, pixelBytes);
    }
    return "";
}

// Walks run-length data as SDL's decoder would, without drawing it, and
// refuses data that would keep the decoder busy far longer than its image
// needs: SDL decodes every command and every run it is given, inside the
// image or not, so a tiny image with megabytes of runs would hold it for
// seconds. A plain encoder never needs more than one command per pixel and
// an end of line per row, nor more than a row's worth of overrun.
std::string checkRuns(SDL_RWops* stream, const Header& header)
{
    const long long pixels = header.width * header.rows;
    const long long allowedCommands = pixels + 2 * header.rows + 16;
    const long long allowedPixels = pixels + 256 * header.rows + 16;
    const bool fourBit = header.compression == runLength4;
    long long commands = 0, decoded = 0;
    unsigned char buffer[65536];
    long long have = 0, at = 0;
    // The next byte of the data, or -1 at its end.
    auto next = [&]() -> int {
        if (at == have) {
            int got = SDL_RWread(stream, buffer, 1, sizeof buffer);
            have = got > 0 ? got : 0;
            at = 0;
            if (have == 0)
                return -1;
        }
        return buffer[at++];
    };
    for (;;) {
        int count = next();
        int value = next();
        if (count < 0 || value < 0)
            return "";  // the data ends without an end-of-bitmap: SDL stops there too
        ++commands;
        if (count > 0) {
            decoded += count;
        } else if (value == 1) {
            return "";  // end of bitmap
        } else if (value == 2) {
            if (next() < 0 || next() < 0)
                return "";
        } else if (value > 2) {
            // Absolute mode: value pixels, padded to a whole 16-bit word.
            long long dataBytes = fourBit ? (value + 1) / 2 : value;
            dataBytes += dataBytes & 1;
            for (long long i = 0; i < dataBytes; ++i)
                if (next() < 0)
                    return "";
            decoded += value;
        }
        if (commands > allowedCommands || decoded > allowedPixels)
            return because("run-length data far longer than its %lld x %lld pixels need",
                           header.width, header.rows);
    }
}

}

std::string fileProblem(const char* file, long long& bytes)
{
    bytes = -1;
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(file, error);
    switch (status.type()) {
    case std::filesystem::file_type::regular: {
        std::uintmax_t size = std::filesystem::file_size(file, error);
        if (!error)
            bytes = (long long)size;
        return "";
    }
    case std::filesystem::file_type::directory:
        return "it is a directory, not a file";
    case std::filesystem::file_type::fifo:
        return "it is a named pipe, not a regular file";
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block:
        return "it is a device, not a regular file";
    case std::filesystem::file_type::socket:
        return "it is a socket, not a regular file";
    case std::filesystem::file_type::none:
    case std::filesystem::file_type::not_found:
        // Missing or out of reach: SDL says which when it opens it.
        return "";
    default:
        return "it is not a regular file";
    }
}

std::string bitmapProblem(SDL_RWops* stream, long long bytes)
{
    int start = SDL_RWtell(stream);
    if (start < 0)
        return "cannot tell the position in the file";
    if (bytes < 0) {
        int end = SDL_RWseek(stream, 0, RW_SEEK_END);
        if (end < 0 || SDL_RWseek(stream, start, RW_SEEK_SET) != start)
            return "cannot find the length of the file";
        bytes = (long long)end - start;
    }
    // Enough for the file header and the 40 bytes of the info header that
    // SDL reads.
    unsigned char bytesRead[54];
    int got = SDL_RWread(stream, bytesRead, 1, sizeof bytesRead);
    Header header{};
    std::string problem = checkHeader(bytesRead, got > 0 ? got : 0, bytes, header);
    if (problem.empty() && header.pixelOffset > INT_MAX - start)
        // SDL 1.2 seeks with an int.
        problem = because("pixel data offset %lld is past the 2 GiB that SDL 1.2 can reach",
                          header.pixelOffset);
    if (problem.empty() &&
        (header.compression == runLength8 || header.compression == runLength4)) {
        if (SDL_RWseek(stream, start + int(header.pixelOffset), RW_SEEK_SET) < 0)
            problem = "cannot seek to the pixel data";
        else
            problem = checkRuns(stream, header);
    }
    SDL_RWseek(stream, start, RW_SEEK_SET);
    return problem;
}
