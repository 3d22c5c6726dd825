// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BITMAP_CHANNEL_BYTES_H
#define ZEMBROLT_BITMAP_CHANNEL_BYTES_H

// Bit-field pixels given to SDL as 32-bit pixels of a byte a channel (red,
// green, blue from the third byte down), where the file's own would be
// drawn otherwise on some SDL: 16-bit pixels, whose 5- and 6-bit channels
// classic SDL widens by a shift (31 becomes 248) and sdl12-compat to the
// full scale (255), every other 16-bit layout (ffmpeg writes 4-4-4), and
// 32-bit pixels in any layout but a byte a channel in SDL's order, which
// not every SDL reads. Each channel becomes its share of the full
// scale, rounded down, as sdl12-compat and PIL draw it.

#include "BitmapLayout.h"

#include <cstdint>

// The masks of the pixels that every SDL reads alike.
extern const std::uint32_t channelByteMasks[3];

// Whether the layout's pixels are given to SDL widened.
bool widensToChannelBytes(const BitmapLayout& layout);

// Widens width pixels of layout's depth and masks, from as stored in the
// file to to (4 bytes a pixel, least significant byte first).
class ChannelWidener {
public:
    explicit ChannelWidener(const BitmapLayout& layout);
    void row(const unsigned char* from, unsigned char* to, long long width) const;

private:
    unsigned bytes;
    int shift[3];
    std::uint32_t masks[3];
    unsigned char full[3][256];  // each channel's value at the full scale
};

#endif
