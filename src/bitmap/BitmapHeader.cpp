// SPDX-License-Identifier: MIT
#include "BitmapHeader.h"

#include "LittleEndian.h"

// Turns a file's first bytes into plain fields, judging nothing: parseHeader returns early where
// the bytes run out, leaving later fields 0. From those fields headerEnd works out where palette
// or pixels may start: 14 + 40 = 54 for a plain 40-byte header, 66 with three masks behind it, 70
// with alpha.
long long BitmapHeader::headerEnd() const
{
    long long end = fileHeaderBytes + infoBytes;
    if (infoBytes == 40 && (bits == 16 || bits == 32) && declaresBitFields())
        end += compression == Compression::alphaBitFields ? 16 : 12;
    return end;
}

BitmapHeader parseHeader(const unsigned char* bytes, long long got, long long fileBytes)
{
    BitmapHeader header;
    header.fileBytes = fileBytes;
    header.got = got;
    auto has = [got](long long at, long long size) { return got >= at + size; };
    header.startsWithBM = has(bmpAt::magic, 2) && bytes[0] == 'B' && bytes[1] == 'M';
    // Needs 18 bytes, which cover the pixel offset too.
    if (!has(bmpAt::infoSize, 4))
        return header;
    header.pixelOffset = readU32(bytes + bmpAt::pixelOffset);
    header.infoBytes = readU32(bytes + bmpAt::infoSize);
    if (header.isCore()) {
        if (!has(bmpAt::infoSize, coreInfoBytes))
            return header;
        header.width = readU16(bytes + bmpAt::coreWidth);
        header.height = readU16(bytes + bmpAt::coreHeight);
        header.planes = readU16(bytes + bmpAt::corePlanes);
        header.bits = readU16(bytes + bmpAt::coreBits);
        return header;
    }
    if (!has(bmpAt::infoSize, 40))
        return header;
    // Signed, so that a stored height of 0xffffffff becomes -1, one top-down row.
    header.width = std::int32_t(readU32(bytes + bmpAt::width));
    header.height = std::int32_t(readU32(bytes + bmpAt::height));
    header.planes = readU16(bytes + bmpAt::planes);
    header.bits = readU16(bytes + bmpAt::bits);
    header.compression = Compression(readU32(bytes + bmpAt::compression));
    header.coloursUsed = readU32(bytes + bmpAt::coloursUsed);
    // Read whatever the compression: without bit fields these bytes may be palette or pixels.
    if (has(bmpAt::masks, 12))
        for (int i = 0; i < 3; ++i)
            header.masks[i] = readU32(bytes + bmpAt::masks + 4 * i);
    return header;
}
