// SPDX-License-Identifier: MIT
#include "Bitmap.h"

// Builds BMP files as byte strings, each sized and zero-filled first and then patched field by
// field at fixed offsets. Two builders lay out whole uncompressed files: one takes a depth,
// palette and pixel callbacks, the other a description of the layout. The run-length functions
// start from such a file, cut it where its pixels begin, append the caller's runs unchecked and
// rewrite the header fields that this makes stale. The field writers index without bounds checks,
// so the string must already reach past the field.
void putU16(std::string& bytes, size_t at, unsigned value)
{
    // The low byte goes first, so 0x1234 is stored as 34 12; higher bits of value are dropped.
    bytes[at] = char(value & 255);
    bytes[at + 1] = char(value >> 8 & 255);
}

void putU32(std::string& bytes, size_t at, std::uint32_t value)
{
    putU16(bytes, at, value & 0xffff);
    putU16(bytes, at + 2, value >> 16);
}

std::string bmpAtDepth(int bits, int width, int height, const std::vector<Rgb>& palette,
                       const std::function<int(int, int)>& index,
                       const std::function<Rgb(int, int)>& colour, bool topDown)
{
    // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits are 120 bits, so (120 + 31)
    // / 32 * 4 gives 16 bytes for 15 of data.
    size_t rowBytes = (size_t(width) * bits + 31) / 32 * 4;
    size_t paletteBytes = bits <= 8 ? palette.size() * 4 : 0;
    size_t offset = 54 + paletteBytes;
    // The zero fill matters: packed pixels are ORed in below, and row padding, the fourth byte of
    // palette entries and that of 32-bit pixels are left unwritten.
    std::string out(offset + rowBytes * size_t(height), '\0');
    out[0] = 'B';
    out[1] = 'M';
    putU32(out, 2, std::uint32_t(out.size()));
    putU32(out, 10, std::uint32_t(offset));
    putU32(out, 14, 40);
    putU32(out, 18, std::uint32_t(width));
    // A negative height wraps to two's complement, so 3 rows stored top-down are written as
    // 0xFFFFFFFD.
    putU32(out, 22, std::uint32_t(topDown ? -height : height));
    putU16(out, 26, 1);
    putU16(out, 28, unsigned(bits));
    putU32(out, 34, std::uint32_t(rowBytes * size_t(height)));
    putU32(out, 46, bits <= 8 ? std::uint32_t(palette.size()) : 0);
    for (size_t i = 0; i < palette.size() && bits <= 8; ++i) {
        out[54 + 4 * i] = char(palette[i].b);
        out[54 + 4 * i + 1] = char(palette[i].g);
        out[54 + 4 * i + 2] = char(palette[i].r);
    }
    for (int y = 0; y < height; ++y) {
        // Bottom-up files hold the image's last row first, so y = 0 lands in the last stored row.
        size_t row = offset + rowBytes * size_t(topDown ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
            // Only one callback is used at a given depth, so the other may be empty; calling an
            // empty std::function would throw.
            if (bits <= 8) {
                int perByte = 8 / bits;
                size_t at = row + size_t(x / perByte);
                // The leftmost pixel takes the highest bits: at 4 bits, x = 2 shifts by 4 and x =
                // 3 by 0.
                int shift = 8 - bits * (x % perByte + 1);
                out[at] = char((unsigned char)out[at] | (index(x, y) & ((1 << bits) - 1)) << shift);
                continue;
            }
            Rgb c = colour(x, y);
            size_t at = row + size_t(x) * size_t(bits / 8);
            if (bits == 16) {
                // Each channel keeps its top five bits, so the key colour 255, 0, 255 becomes
                // 0x7C1F.
                putU16(out, at, unsigned((c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3)));
            } else {
                out[at] = char(c.b);
                out[at + 1] = char(c.g);
                out[at + 2] = char(c.r);
            }
        }
    }
    return out;
}

std::string bmpFromParts(const BmpParts& p, const std::function<std::uint32_t(int, int)>& value)
{
    const bool core = p.infoBytes == 12;
    const bool fields = p.compression == 3 || p.compression == 6;
    // Only a 40-byte header needs extra room for masks. The larger ones hold them inside, at the
    // same file offset 54, so one write serves both.
    size_t maskBytes = fields && p.infoBytes == 40 ? 4 * p.masks.size() : 0;
    size_t entryBytes = core ? 3 : 4;
    size_t tableAt = 14 + p.infoBytes + maskBytes;
    // A colour profile of header only: no tags, and so no colour change.
    std::string profile(132, '\0');
    // The writer is little-endian, so the swapped constant comes out as 00 00 00 84, which is 132
    // read big-endian.
    putU32(profile, 0, 0x84000000);  // its size, big-endian
    profile.replace(8, 4, "\x02\x10\0\0", 4);
    profile.replace(12, 12, "mntrRGB XYZ ");
    profile.replace(36, 4, "acsp");
    const bool profileFirst = p.profile == BmpParts::Profile::beforePixels;
    // The order in the file is headers, masks, table, gap, then the profile if it comes first,
    // then pixels.
    size_t gapAt = tableAt + p.table.size() * entryBytes;
    size_t pixelsAt = gapAt + p.gap.size() + (profileFirst ? profile.size() : 0);
    size_t rowBytes = (size_t(p.width) * p.bits + 31) / 32 * 4;
    size_t lastRowBytes = (size_t(p.width) * p.bits + 7) / 8;
    std::string out(pixelsAt + rowBytes * size_t(p.height), '\0');
    out[0] = 'B';
    out[1] = 'M';
    putU32(out, 10, std::uint32_t(pixelsAt));
    putU32(out, 14, p.infoBytes);
    if (core) {
        putU16(out, 18, unsigned(p.width));
        putU16(out, 20, unsigned(p.height));
        putU16(out, 22, 1);
        putU16(out, 24, unsigned(p.bits));
    } else {
        putU32(out, 18, std::uint32_t(p.width));
        putU32(out, 22, std::uint32_t(p.topDown ? -p.height : p.height));
        putU16(out, 26, 1);
        putU16(out, 28, unsigned(p.bits));
        putU32(out, 30, p.compression);
        putU32(out, 34, std::uint32_t(rowBytes * size_t(p.height)));
        putU32(out, 38, 2835);
        putU32(out, 42, 2835);
        // The count can be set apart from the table, so a header may claim more or fewer colours
        // than the file holds.
        putU32(out, 46, std::uint32_t(p.coloursUsed < 0 ? p.table.size() : size_t(p.coloursUsed)));
        if (fields)
            for (size_t i = 0; i < p.masks.size(); ++i)
                putU32(out, 54 + 4 * i, p.masks[i]);
        const bool embedded = p.profile != BmpParts::Profile::none;
        if (p.infoBytes >= 108)
            putU32(out, 70, embedded ? 0x4d424544 : 0x73524742);  // 'MBED' or 'sRGB'
        if (p.infoBytes == 124) {
            putU32(out, 14 + 108, 4);  // the intent: perceptual
            if (embedded) {
                // Its offset counts from the info header's start.
                size_t at = profileFirst ? pixelsAt - profile.size() : out.size();
                putU32(out, 14 + 112, std::uint32_t(at - 14));
                putU32(out, 14 + 116, std::uint32_t(profile.size()));
            }
        }
    }
    for (size_t i = 0; i < p.table.size(); ++i) {
        size_t at = tableAt + i * entryBytes;
        out[at] = char(p.table[i].b);
        out[at + 1] = char(p.table[i].g);
        out[at + 2] = char(p.table[i].r);
    }
    out.replace(gapAt, p.gap.size(), p.gap);
    if (profileFirst)
        out.replace(pixelsAt - profile.size(), profile.size(), profile);
    for (int y = 0; y < p.height; ++y) {
        size_t row = pixelsAt + rowBytes * size_t(p.topDown ? y : p.height - 1 - y);
        for (int x = 0; x < p.width; ++x) {
            std::uint32_t v = value(x, y);
            if (p.bits <= 8) {
                int perByte = 8 / p.bits;
                size_t at = row + size_t(x / perByte);
                int shift = 8 - p.bits * (x % perByte + 1);
                out[at] = char((unsigned char)out[at] | (v & ((1u << p.bits) - 1)) << shift);
            } else {
                // Low byte first: the 24-bit value 0x112233 is stored as 33 22 11, which is BMP's
                // blue, green, red order.
                for (int b = 0; b < p.bits / 8; ++b)
                    out[row + size_t(x) * size_t(p.bits / 8) + size_t(b)] = char(v >> (8 * b));
            }
        }
    }
    // Cuts the padding off the last stored row only: one byte for 5 pixels at 24 bits, where 16
    // bytes hold 15 of data.
    if (!p.lastRowPadding)
        out.resize(out.size() - (rowBytes - lastRowBytes));
    if (p.profile == BmpParts::Profile::atTheEnd)
        out += profile;
    // The file size is written last, because the trim and the appended profile both change it.
    putU32(out, 2, std::uint32_t(out.size()));
    return out;
}

std::string bmpRunLengthFromParts(const BmpParts& parts, const std::string& runs)
{
    BmpParts p = parts;
    p.compression = p.bits == 8 ? 1 : 2;
    std::string bytes = bmpFromParts(p, [](int, int) { return 0u; });
    // Reads back just the low two bytes of the pixel offset, so everything before the pixels must
    // stay under 65536 bytes.
    size_t pixelsAt = size_t((unsigned char)bytes[10]) | size_t((unsigned char)bytes[11]) << 8;
    bytes = bytes.substr(0, pixelsAt) + runs;
    putU32(bytes, 2, std::uint32_t(bytes.size()));
    putU32(bytes, 34, std::uint32_t(runs.size()));
    return bytes;
}

std::string bmp24(int width, int height, const std::function<Rgb(int, int)>& pixel)
{
    return bmpAtDepth(24, width, height, {}, nullptr, pixel);
}

std::string sampleBmp(int bits, int width, int height, int colours)
{
    std::vector<Rgb> palette;
    // Deeper formats get no palette. A smaller colours count does not limit the indices, so x + y
    // can point past the table.
    int entries = bits <= 8 ? (colours < 0 ? 1 << bits : colours) : 0;
    for (int i = 0; i < entries; ++i)
        palette.push_back(Rgb{i * 37 % 256, i * 91 % 256, i * 13 % 256});
    return bmpAtDepth(
        bits, width, height, palette, [](int x, int y) { return x + y; },
        [](int x, int y) { return Rgb{x * 30 % 256, y * 40 % 256, 128}; });
}

namespace {

// A run-length BMP: the header and palette of a 1 x 1 file at the depth,
// then the runs as given, with the size and compression set.
std::string bmpRunLength(int bits, int width, int height, const std::string& runs)
{
    const int colours = 1 << bits;
    std::vector<Rgb> palette(size_t(colours), Rgb{90, 90, 90});
    palette[1] = keyColor;
    std::string bytes = bmpAtDepth(
        bits, 1, 1, palette, [](int, int) { return 0; }, [](int, int) { return Rgb{0, 0, 0}; });
    // The cut falls right after the palette: byte 1078 at 8 bits, 118 at 4 bits.
    bytes = bytes.substr(0, 54 + size_t(colours) * 4) + runs;
    putU32(bytes, 2, std::uint32_t(bytes.size()));
    putU32(bytes, 18, std::uint32_t(width));
    putU32(bytes, 22, std::uint32_t(height));
    putU32(bytes, 30, bits == 8 ? 1 : 2);
    putU32(bytes, 34, std::uint32_t(runs.size()));
    return bytes;
}

}

std::string bmpRunLength4(int width, int height, const std::string& runs)
{
    return bmpRunLength(4, width, height, runs);
}

std::string bmpRunLength8(int width, int height, const std::string& runs)
{
    return bmpRunLength(8, width, height, runs);
}

std::string runLengthAtAllowance(RunLengthEdge edge, bool past)
{
    // The lengths are explicit because a string built from the bare literal would stop at its
    // first zero byte.
    const std::string end("\0\1", 2), endOfLine("\0\0", 2);
    std::string runs;
    switch (edge) {
    case RunLengthEdge::moves:
        // A bool adds 0 or 1. The byte allowance here is 2 + 4 + 32 = 38: nine moves and the end
        // marker are 36 + 2, and a tenth makes 42.
        for (int i = 0; i < 9 + past; ++i)
            runs += std::string("\0\2\0\0", 4);
        return bmpRunLength8(1, 1, runs + end);
    case RunLengthEdge::absoluteRuns: {
        // An absolute run of n 4-bit pixels holds (n + 1) / 2 bytes, padded
        // to an even count.
        auto absolute = [](int n) {
            // For 72 pixels this is 36 bytes; for 73 it is 37, padded to 38.
            int bytes = (n + 1) / 2;
            bytes += bytes & 1;
            return std::string(1, '\0') + char(n) + std::string(size_t(bytes), '\x11');
        };
        // Even runs, which every SDL that reads 4-bit runs places alike;
        // each row ends where the image's does.
        return bmpRunLength4(200, 1, absolute(200) + endOfLine + absolute(200) + endOfLine +
                                         absolute(72 + past) + end);
    }
    // 0xc8 is 200, a full row, so the runs decode 200 + 200 + 72 = 472 pixels, exactly 200 + 256 +
    // 16, from only 12 bytes of data. The pixel allowance is thus the one reached, not the byte
    // one.
    case RunLengthEdge::longRuns:
        for (int i = 0; i < 2; ++i)
            runs += std::string("\xc8\0", 2) + endOfLine;
        runs += std::string(1, char(72 + past)) + '\0';
        return bmpRunLength8(200, 1, runs + end);
    }
    // Reached only if edge holds none of the three enumerators.
    return "";
}
