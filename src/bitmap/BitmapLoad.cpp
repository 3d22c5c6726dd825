// SPDX-License-Identifier: MIT
#include "BitmapLoad.h"

#include "BitmapCopy.h"
#include "BitmapFile.h"
#include "Reason.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Whether this SDL's BMP reader places 4-bit runs by the pixel, as the
// format means, rather than by the byte: SDL 3's reader (under sdl12-compat
// and sdl2-compat) draws a run of an odd length one pixel longer and puts
// what follows it, or a move, a pixel off. Asked once, of a file of four
// pixels whose runs split bytes: 1, 2, a move over the third, 3. An SDL
// that reads no run-length data at all gives its own reason for the real
// file instead.
bool sdlPlacesRunsByPixel()
{
    static const unsigned char runs[] = {1, 0x10, 1, 0x20, 0, 2, 1, 0, 1, 0x30, 0, 1};
    static int answer = -1;
    if (answer >= 0)
        return answer != 0;
    std::vector<unsigned char> probe(14 + 40 + 16 * 4, 0);
    auto put32 = [&probe](size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            probe[at + size_t(i)] = (unsigned char)(value >> (8 * i));
    };
    const size_t pixelsAt = probe.size();
    probe.insert(probe.end(), runs, runs + sizeof runs);
    probe[0] = 'B';
    probe[1] = 'M';
    put32(2, std::uint32_t(probe.size()));
    put32(10, std::uint32_t(pixelsAt));
    put32(14, 40);
    put32(18, 4);
    put32(22, 1);
    probe[26] = 1;
    probe[28] = 4;
    put32(30, 2);
    put32(34, sizeof runs);
    put32(46, 16);
    // Each colour its own red, so that the colour gives its index.
    for (int i = 0; i < 16; ++i)
        probe[14 + 40 + size_t(i) * 4 + 2] = (unsigned char)(i * 16);
    answer = 1;
    SDL_RWops* stream = SDL_RWFromConstMem(probe.data(), int(probe.size()));
    SDL_Surface* image = stream ? SDL_LoadBMP_RW(stream, 1) : nullptr;
    if (image != nullptr && SDL_LockSurface(image) == 0) {
        const int want[4] = {1, 2, -1, 3};
        for (int x = 0; x < 4 && image->format->BytesPerPixel == 1; ++x) {
            Uint8 red, green, blue;
            SDL_GetRGB(static_cast<Uint8*>(image->pixels)[x], image->format, &red, &green, &blue);
            if (want[x] >= 0 && red != want[x] * 16)
                answer = 0;
        }
        SDL_UnlockSurface(image);
    }
    SDL_FreeSurface(image);
    return answer != 0;
}

// What SDL's conversion to the display format makes of red 255, green 0,
// blue 255 in the format of image, as SDL read it from the file. Only 16-bit
// pixels differ: their 5-bit channels are widened by each SDL in its own way
// (classic SDL makes 31 into 248, sdl12-compat into 255). Found by
// converting one pixel of that colour, in that format, as the image is.
SDL_Color convertedMagenta(SDL_Surface* image)
{
    SDL_Color magenta = {255, 0, 255, 0};
    const SDL_PixelFormat* format = image->format;
    if (format->palette != nullptr || format->BytesPerPixel != 2)
        return magenta;
    SDL_Surface* dot = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, format->BitsPerPixel,
                                            format->Rmask, format->Gmask, format->Bmask,
                                            format->Amask);
    if (dot == nullptr)
        return magenta;
    *static_cast<Uint16*>(dot->pixels) = Uint16(SDL_MapRGB(format, 255, 0, 255));
    SDL_Surface* converted = SDL_DisplayFormat(dot);
    SDL_FreeSurface(dot);
    if (converted == nullptr)
        return magenta;
    Uint32 pixel = 0;
    std::memcpy(&pixel, converted->pixels, converted->format->BytesPerPixel);
    SDL_GetRGB(pixel, converted->format, &magenta.r, &magenta.g, &magenta.b);
    SDL_FreeSurface(converted);
    return magenta;
}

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

}

bool loadBitmap(const char* file, SDL_Surface*& image, std::string& why, SDL_Color* magenta)
{
    image = nullptr;
    BitmapFile opened;
    BitmapBytes copy;
    // The checked copy is as large as the image: under a tight address
    // space limit (ulimit -v) it is refused as SDL refuses the same lack
    // of memory, not left to abort the program.
    try {
        if (!opened.open(file, why) || !copyForSdl(opened, copy, why))
            return false;
    } catch (const std::bad_alloc&) {
        BitmapBytes().swap(copy);
        return refuse(why, "Out of memory");
    }
    if (copySplitsBytes(copy) && !sdlPlacesRunsByPixel())
        return refuse(why, "4-bit run-length data with a run or a move that ends inside a byte, "
                           "which this SDL's reader misplaces by a pixel (SDL 3's does)");
    // The bound keeps every copy far below the 2 GiB that SDL 1.2 can
    // address in a stream.
    SDL_RWops* stream = copy.size() <= size_t(INT_MAX)
                            ? SDL_RWFromConstMem(copy.data(), int(copy.size()))
                            : nullptr;
    if (stream == nullptr)
        return refuse(why, reason("cannot read it from memory: ", SDL_GetError()));
    // SDL closes the stream once it has read it, whatever the outcome.
    SDL_Surface* loaded = SDL_LoadBMP_RW(stream, 1);
    // Freed before the conversion, which needs as much again.
    BitmapBytes().swap(copy);
    if (loaded == nullptr)
        return refuse(why, SDL_GetError());
    image = SDL_DisplayFormat(loaded);
    if (image != nullptr && magenta != nullptr) {
        *magenta = convertedMagenta(loaded);
        clearUnusedBits(image);
    }
    SDL_FreeSurface(loaded);
    if (image == nullptr)
        return refuse(why, reason("cannot convert it to the display format: ", SDL_GetError()));
    return true;
}
