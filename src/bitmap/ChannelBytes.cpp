// SPDX-License-Identifier: MIT
#include "ChannelBytes.h"

const std::uint32_t channelByteMasks[3] = {0x00ff0000, 0x0000ff00, 0x000000ff};

bool widensToChannelBytes(const BitmapLayout& layout)
{
    if (layout.compression != Compression::bitFields)
        return false;
    if (layout.bits == 16)
        return true;
    // One mask out of place is enough, such as red and blue exchanged.
    for (int i = 0; i < 3; ++i)
        if (layout.masks[i] != channelByteMasks[i])
            return true;
    return false;
}

ChannelWidener::ChannelWidener(const BitmapLayout& layout) : bytes(layout.bits / 8)
{
    for (int c = 0; c < 3; ++c) {
        // The rules have passed only unbroken masks of 8 bits or fewer.
        masks[c] = layout.masks[c];
        // __builtin_ctz is undefined for 0, so an absent channel gets shift 0, and its table is
        // all zeros.
        shift[c] = masks[c] ? __builtin_ctz(masks[c]) : 0;
        const int bits = __builtin_popcount(masks[c]);
        for (unsigned v = 0; v < 256; ++v) {
            // The value's share of the full scale, rounded down: 5-bit 31
            // is 255, 16 is 131.
            const unsigned top = bits == 0 ? 0 : (1u << bits) - 1;
            const unsigned widened = top == 0 ? 0 : (v & top) * 255 / top;
            full[c][v] = (unsigned char)widened;
        }
    }
}

// With 16-bit pixels to runs ahead of from, so the two must not share a buffer: the first pixel
// written would cover the second before it is read.
void ChannelWidener::row(const unsigned char* from, unsigned char* to, long long width) const
{
    for (long long x = 0; x < width; ++x, from += bytes, to += 4) {
        std::uint32_t pixel = from[0] | std::uint32_t(from[1]) << 8;
        if (bytes == 4)
            pixel |= std::uint32_t(from[2]) << 16 | std::uint32_t(from[3]) << 24;
        // Blue goes first, which puts red in the third byte as channelByteMasks has it. For a red
        // mask of 0x7c00, pixel 0x4000 shifts down by 10 to 16, and the table gives 131.
        to[0] = full[2][((pixel & masks[2]) >> shift[2]) & 0xff];
        to[1] = full[1][((pixel & masks[1]) >> shift[1]) & 0xff];
        to[2] = full[0][((pixel & masks[0]) >> shift[0]) & 0xff];
        to[3] = 0;
    }
}
