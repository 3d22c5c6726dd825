// SPDX-License-Identifier: MIT
#include "BitmapCopy.h"

#include "BitmapHeader.h"
#include "BitmapLayout.h"
#include "BitmapRules.h"
#include "BitmapRuns.h"
#include "ChannelBytes.h"
#include "RunsInRows.h"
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


// Reads the file's rows of bit-field pixels a stretch at a time and widens
// them into the copy (ChannelBytes.h).
bool widenPixels(BitmapFile& file, const unsigned char* head, long long got,
                 const BitmapLayout& layout, unsigned char* to, std::string& why)
{
    const ChannelWidener widener(layout);
    const long long rows = layout.rows(), rowBytes = layout.pixelBytes / rows;
    const long long stretchRows = rowBytes >= 65536 ? 1 : 65536 / rowBytes;
    std::vector<unsigned char> stretch(size_t(stretchRows * rowBytes));
    for (long long row = 0; row < rows; row += stretchRows) {
        const long long n = rows - row < stretchRows ? rows - row : stretchRows;
        const long long at = row * rowBytes;
        // The last row may lack its padding, which holds no pixels.
        long long wanted = n * rowBytes;
        if (at + wanted > layout.pixelBytesInFile)
            wanted = layout.pixelBytesInFile - at;
        if (!readOnce(file, head, got, layout.pixelsAt + at, stretch.data(), wanted, why))
            return false;
        for (long long i = 0; i < n; ++i)
            widener.row(stretch.data() + i * rowBytes, to + (row + i) * layout.width * 4,
                        layout.width);
    }
    return true;
}

}

bool copyForSdl(BitmapFile& file, BitmapCopy& stream, std::string& why)
{
    stream = BitmapCopy();
    BitmapBytes& copy = stream.bytes;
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

    // What the copy holds: the file's own pixels, or pixels widened to a
    // byte a channel, or run-length data rewritten as 8-bit runs that keep
    // to their rows (RunsInRows.h).
    const bool widened = widensToChannelBytes(layout);
    std::vector<unsigned char> runs;
    if (layout.runLength()) {
        std::vector<unsigned char> read(size_t(layout.pixelBytes));
        long long used = 0;
        bool inRows = false;
        if (!readOnce(file, head, got, layout.pixelsAt, read.data(), layout.pixelBytes, why) ||
            !checkRuns(read.data(), layout, used, inRows, why))
            return false;
        // 8-bit runs that keep to their rows every SDL draws alike as they
        // are; the rest are rewritten.
        if (inRows && layout.compression == Compression::runLength8) {
            read.resize(size_t(used));
            runs.swap(read);
        } else {
            runsInRows(read.data(), used, layout, runs);
        }
    }
    const unsigned bits = layout.runLength() ? 8 : widened ? 32 : layout.bits;
    const unsigned paletteSize = layout.runLength() ? 256 : layout.paletteSize;
    const Compression compression = layout.runLength() ? Compression::runLength8 : layout.compression;
    const std::uint32_t* masks = widened ? channelByteMasks : layout.masks;
    const bool masked = compression == Compression::bitFields;
    const long long pixelsAt = fileHeaderBytes + infoBytes + (masked ? 12 : 0) + 4LL * paletteSize;
    const long long pixelBytes = layout.runLength() ? (long long)runs.size()
                                 : widened          ? layout.width * 4 * layout.rows()
                                                    : layout.pixelBytes;
    // The file's own pixels stay in the file, but for those in its first
    // bytes, already read.
    const bool inFile = !layout.runLength() && !widened;
    long long alreadyRead = got - layout.pixelsAt;
    alreadyRead = alreadyRead < 0                         ? 0
                  : alreadyRead > layout.pixelBytesInFile ? layout.pixelBytesInFile
                                                          : alreadyRead;
    // Zeros stand for the palette's missing colours and the last row's
    // missing padding; the rest is read from the file.
    copy.resize(size_t(pixelsAt + (inFile ? alreadyRead : pixelBytes)));
    unsigned char* out = copy.data();
    std::memset(out, 0, size_t(pixelsAt));

    if (layout.paletteSize > 0) {
        std::vector<unsigned char> colours(size_t(layout.paletteInFile) * layout.entryBytes);
        if (!readOnce(file, head, got, layout.paletteAt, colours.data(),
                      (long long)colours.size(), why))
            return false;
        unsigned char* entry = out + pixelsAt - 4LL * paletteSize;
        for (unsigned i = 0; i < layout.paletteInFile; ++i, entry += 4)
            for (int c = 0; c < 3; ++c)
                entry[c] = colours[size_t(i) * layout.entryBytes + c];
    }
    if (layout.runLength()) {
        std::memcpy(out + pixelsAt, runs.data(), runs.size());
    } else if (widened) {
        if (!widenPixels(file, head, got, layout, out + pixelsAt, why))
            return false;
    } else {
        if (alreadyRead > 0)
            std::memcpy(out + pixelsAt, head + layout.pixelsAt, size_t(alreadyRead));
        stream.fileAt = layout.pixelsAt + alreadyRead;
        stream.fromFile = layout.pixelBytesInFile - alreadyRead;
    }

    out[bmpAt::magic] = 'B';
    out[bmpAt::magic + 1] = 'M';
    stream.size = pixelsAt + pixelBytes;
    putU32(out + bmpAt::fileSize, std::uint32_t(stream.size));
    putU32(out + bmpAt::pixelOffset, std::uint32_t(pixelsAt));
    putU32(out + bmpAt::infoSize, std::uint32_t(infoBytes));
    putU32(out + bmpAt::width, std::uint32_t(layout.width));
    putU32(out + bmpAt::height, std::uint32_t(std::int32_t(layout.height)));
    putU16(out + bmpAt::planes, 1);
    putU16(out + bmpAt::bits, bits);
    putU32(out + bmpAt::compression, std::uint32_t(compression));
    putU32(out + bmpAt::pixelBytes, std::uint32_t(pixelBytes));
    // Every colour the depth can index, so that neither SDL meets a pixel
    // outside its palette.
    putU32(out + bmpAt::coloursUsed, paletteSize);
    if (masked)
        for (int i = 0; i < 3; ++i)
            putU32(out + bmpAt::masks + 4 * i, masks[i]);
    return true;
}
