// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BITMAP_LITTLE_ENDIAN_H
#define ZEMBROLT_BITMAP_LITTLE_ENDIAN_H

// A BMP file holds every number least significant byte first, whatever
// the machine's own order: fields are read and written a byte at a time.

#include <cstdint>

inline unsigned readU16(const unsigned char* at)
{
    return unsigned(at[0]) | unsigned(at[1]) << 8;
}

inline std::uint32_t readU32(const unsigned char* at)
{
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}

inline void putU16(unsigned char* at, unsigned value)
{
    at[0] = (unsigned char)value;
    at[1] = (unsigned char)(value >> 8);
}

inline void putU32(unsigned char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = (unsigned char)(value >> (8 * i));
}

#endif
