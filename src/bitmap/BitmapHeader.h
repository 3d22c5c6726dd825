// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BITMAP_HEADER_H
#define ZEMBROLT_BITMAP_HEADER_H

// A BMP file's headers, as its first bytes give them: where each field
// lies, and the fields read into a plain struct, before anything is
// judged (BitmapRules.h does that).

#include <cstdint>

// BMP compression methods.
enum class Compression : std::uint32_t {
    none = 0,
    runLength8 = 1,
    runLength4 = 2,
    bitFields = 3,
    // Bit fields with an alpha mask too (Windows CE). The program draws
    // no alpha, so these are handed on as plain bit fields.
    alphaBitFields = 6,
};

inline bool isRunLength(Compression compression)
{
    return compression == Compression::runLength8 || compression == Compression::runLength4;
}

// A height's rows: a negative height is a top-down file.
inline long long rowsOf(long long height)
{
    return height < 0 ? -height : height;
}

// Where the fields lie, counted from the start of the file.
namespace bmpAt {
// The file header, in front of every info header.
const long long magic = 0;          // "BM"
const long long fileSize = 2;
const long long pixelOffset = 10;
const long long infoSize = 14;      // the info header starts here
// The OS/2 1.x core header (12 bytes): 16-bit fields.
const long long coreWidth = 18;
const long long coreHeight = 20;
const long long corePlanes = 22;
const long long coreBits = 24;
// Every other info header starts with the same 40 bytes.
const long long width = 18;
const long long height = 22;        // negative for a top-down file
const long long planes = 26;
const long long bits = 28;
const long long compression = 30;
const long long pixelBytes = 34;
const long long coloursUsed = 46;
// The red, green and blue masks of bit fields: inside the longer headers,
// or right after a 40-byte one.
const long long masks = 54;
}

// The file header's size, and the sizes of every info header the format
// defines: the Windows headers of every version and OS/2's 12- and 64-byte
// ones.
const long long fileHeaderBytes = 14;
const long long coreInfoBytes = 12;
const long long infoSizes[] = {12, 40, 52, 56, 64, 108, 124};

// How much of the file's start is read to parse it: the file header, the
// longest info header and the bit-field masks that may follow a short one.
const long long headerBytesWanted = fileHeaderBytes + 124 + 16;

// The fields as the file gives them; a field that the bytes read do not
// reach is 0.
struct BitmapHeader {
    long long fileBytes = 0;  // the file's size
    long long got = 0;        // how many of its first bytes were parsed
    bool startsWithBM = false;
    long long pixelOffset = 0;
    long long infoBytes = 0;
    long long width = 0;
    long long height = 0;
    unsigned planes = 0;
    unsigned bits = 0;
    Compression compression = Compression::none;
    long long coloursUsed = 0;
    std::uint32_t masks[3] = {};  // red, green, blue, where the file has them

    bool isCore() const { return infoBytes == coreInfoBytes; }
    bool runLength() const { return isRunLength(compression); }
    // Whether the header declares bit fields (with or without alpha).
    bool declaresBitFields() const
    {
        return compression == Compression::bitFields ||
               compression == Compression::alphaBitFields;
    }
    long long rows() const { return rowsOf(height); }
    // A palette's entries: 3 bytes in an OS/2 1.x file, 4 in every other.
    unsigned entryBytes() const { return isCore() ? 3 : 4; }
    // Where the info header ends, and with it the masks that follow a
    // 40-byte one: the palette or the pixels may start there.
    long long headerEnd() const;
};

// Reads the fields from the first got bytes of a file of fileBytes.
BitmapHeader parseHeader(const unsigned char* bytes, long long got, long long fileBytes);

#endif
