// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BITMAP_REASON_H
#define ZEMBROLT_BITMAP_REASON_H

// Every step of the bitmap path gives one kind of result: true, or false
// with the reason in words for the user (the part of the one set-up line
// after "cannot load FILE: "). The reasons are put together from their
// parts, each part written as its type is: numbers in decimal, hex() for
// masks, text as it is.

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>

// A number to be written in hexadecimal, as 0x7c00.
struct Hex {
    std::uint32_t value;
};
inline Hex hex(std::uint32_t value)
{
    return Hex{value};
}

namespace reasonDetail {
inline void put(std::ostringstream& out, const Hex& number)
{
    out << "0x" << std::hex << number.value << std::dec;
}
template <class Part>
void put(std::ostringstream& out, const Part& part)
{
    out << part;
}
}

// The parts written one after the other.
template <class... Parts>
std::string reason(const Parts&... parts)
{
    std::ostringstream out;
    (reasonDetail::put(out, parts), ...);
    return out.str();
}

// Sets why and gives false: the one way out of a failed step.
inline bool refuse(std::string& why, std::string reason)
{
    why = std::move(reason);
    return false;
}

#endif
