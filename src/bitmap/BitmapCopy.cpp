// SPDX-License-Identifier: MIT
#include "BitmapCopy.h"

#include "BitmapHeader.h"
#include "BitmapLayout.h"
#include "BitmapRules.h"
#include "BitmapRuns.h"
#include "LittleEndian.h"

#include <cstdint>
#include <cstring>

namespace {

// The copy's info header.
const long long infoBytes = 40;

// Reads n bytes of the file from at into to, taking those that the start
// of the file already read holds (a palette or pixels right after the
// header) from there: each byte of the file is read once.
bool readOnce(BitmapFile& file, const unsigned char* head, long long got, long long at,
              unsigned char* to, long long n, std::string& why)
{
    // Nothing to read (a palette that the file holds none of) is done.
    if (n == 0)
        return true;
    if (at < got) {
        long long held = got - at < n ? got - at : n;
        std::memcpy(to, head + at, size_t(held));
        at += held;
        to += held;
        n -= held;
    }
    return n == 0 || file.readAt(at, to, n, why);
}

}

bool copyForSdl(BitmapFile& file, BitmapBytes& copy, std::string& why)
{
    copy.clear();
    const long long fileBytes = file.size();
    unsigned char head[headerBytesWanted];
    long long got = fileBytes < headerBytesWanted ? fileBytes : headerBytesWanted;
    if (!file.readAt(0, head, got, why))
        return false;
    // Parse, rules, layout.
    const BitmapHeader header = parseHeader(head, got, fileBytes);
    if (!checkHeader(header, why))
        return false;
    const BitmapLayout layout = layoutOf(header);

    const bool masked = layout.compression == Compression::bitFields;
    const long long pixelsAt =
        fileHeaderBytes + infoBytes + (masked ? 12 : 0) + 4LL * layout.paletteSize;
    // Zeros stand for the palette's missing colours and the last row's
    // missing padding; the rest is read from the file.
    copy.resize(size_t(pixelsAt + layout.pixelBytes));
    unsigned char* out = copy.data();
    std::memset(out, 0, size_t(pixelsAt));

    if (layout.paletteSize > 0) {
        std::vector<unsigned char> colours(size_t(layout.paletteInFile) * layout.entryBytes);
        if (!readOnce(file, head, got, layout.paletteAt, colours.data(),
                      (long long)colours.size(), why))
            return false;
        unsigned char* entry = out + pixelsAt - 4LL * layout.paletteSize;
        for (unsigned i = 0; i < layout.paletteInFile; ++i, entry += 4)
            for (int c = 0; c < 3; ++c)
                entry[c] = colours[size_t(i) * layout.entryBytes + c];
    }
    if (!readOnce(file, head, got, layout.pixelsAt, out + pixelsAt, layout.pixelBytesInFile, why))
        return false;
    std::memset(out + pixelsAt + layout.pixelBytesInFile, 0,
                size_t(layout.pixelBytes - layout.pixelBytesInFile));
    long long pixelBytes = layout.pixelBytes;
    if (layout.runLength()) {
        if (!checkRuns(out + pixelsAt, layout, pixelBytes, why)) {
            copy.clear();
            return false;
        }
        copy.resize(size_t(pixelsAt + pixelBytes));
        out = copy.data();
    }

    out[bmpAt::magic] = 'B';
    out[bmpAt::magic + 1] = 'M';
    putU32(out + bmpAt::fileSize, std::uint32_t(copy.size()));
    putU32(out + bmpAt::pixelOffset, std::uint32_t(pixelsAt));
    putU32(out + bmpAt::infoSize, std::uint32_t(infoBytes));
    putU32(out + bmpAt::width, std::uint32_t(layout.width));
    putU32(out + bmpAt::height, std::uint32_t(std::int32_t(layout.height)));
    putU16(out + bmpAt::planes, 1);
    putU16(out + bmpAt::bits, layout.bits);
    putU32(out + bmpAt::compression, std::uint32_t(layout.compression));
    putU32(out + bmpAt::pixelBytes, std::uint32_t(pixelBytes));
    // Every colour the depth can index, so that neither SDL meets a pixel
    // outside its palette.
    putU32(out + bmpAt::coloursUsed, layout.paletteSize);
    if (masked)
        for (int i = 0; i < 3; ++i)
            putU32(out + bmpAt::masks + 4 * i, layout.masks[i]);
    return true;
}

bool copySplitsBytes(const BitmapBytes& copy)
{
    if (copy.size() < size_t(fileHeaderBytes + infoBytes) ||
        Compression(readU32(copy.data() + bmpAt::compression)) != Compression::runLength4)
        return false;
    const long long pixelsAt = readU32(copy.data() + bmpAt::pixelOffset);
    return runsSplitBytes(copy.data() + pixelsAt, (long long)copy.size() - pixelsAt);
}
