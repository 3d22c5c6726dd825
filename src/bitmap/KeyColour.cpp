// SPDX-License-Identifier: MIT
#include "KeyColour.h"

#include <cstring>

// Clears the bits of every pixel that no colour channel holds: SDL's
// conversions leave there what the file had (classic SDL the fourth byte
// of 32-bit pixels) or fill them (SDL2 with 0xff), and a colour key, which
// SDL compares with the whole pixel, would then never match.
void clearUnusedBits(SDL_Surface* image)
{
    const SDL_PixelFormat* format = image->format;
    const Uint32 used = format->Rmask | format->Gmask | format->Bmask | format->Amask;
    const int bytes = format->BytesPerPixel;
    if (format->palette != nullptr || (bytes != 2 && bytes != 4) ||
        used == (bytes == 4 ? 0xffffffffu : 0xffffu) || SDL_LockSurface(image) != 0)
        return;
    // The whole buffer at once, sixteen bytes a step (SIMD where the
    // machine has it): the rows' padding, which no pixel is read from, may
    // lose its bits too. The pitch is a multiple of four, so what is left
    // after the steps is whole 32-bit words: one pixel each, or two
    // 16-bit ones.
    typedef Uint32 Lanes __attribute__((vector_size(16), aligned(4), may_alias));
    const Uint32 word = bytes == 4 ? used : used | used << 16;
    const Lanes mask = {word, word, word, word};
    Uint8* at = static_cast<Uint8*>(image->pixels);
    const size_t total = size_t(image->h) * size_t(image->pitch);
    for (Uint8* const stepsEnd = at + total / 64 * 64; at != stepsEnd; at += 64) {
        Lanes* lanes = reinterpret_cast<Lanes*>(at);
        lanes[0] &= mask;
        lanes[1] &= mask;
        lanes[2] &= mask;
        lanes[3] &= mask;
    }
    for (size_t left = total % 64; left >= 4; left -= 4, at += 4) {
        Uint32 last;
        std::memcpy(&last, at, sizeof last);
        last &= word;
        std::memcpy(at, &last, sizeof last);
    }
    SDL_UnlockSurface(image);
}

