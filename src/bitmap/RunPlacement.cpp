// SPDX-License-Identifier: MIT
#include "RunPlacement.h"

#include "BitmapHeader.h"
#include "LittleEndian.h"

#include <SDL.h>

#include <vector>

namespace {

// Four pixels whose runs split bytes: 1, 2, a move over the third, 3.
RunPlacement askSdl()
{
    // A run of one pixel takes its colour from the high four bits of its second byte. 0, 2, 1, 0
    // is the move, one pixel right and no rows; 0, 1 ends the bitmap.
    static const unsigned char runs[] = {1, 0x10, 1, 0x20, 0, 2, 1, 0, 1, 0x30, 0, 1};
    // The palette of 16 four-byte entries follows the 40-byte header, and the runs follow the
    // palette.
    const size_t paletteAt = size_t(fileHeaderBytes + 40), pixelsAt = paletteAt + 16 * 4;
    std::vector<unsigned char> probe(pixelsAt, 0);
    probe.insert(probe.end(), runs, runs + sizeof runs);
    // Taken only after the insert, which may move the vector's storage.
    unsigned char* at = probe.data();
    at[bmpAt::magic] = 'B';
    at[bmpAt::magic + 1] = 'M';
    putU32(at + bmpAt::fileSize, std::uint32_t(probe.size()));
    putU32(at + bmpAt::pixelOffset, std::uint32_t(pixelsAt));
    putU32(at + bmpAt::infoSize, 40);
    putU32(at + bmpAt::width, 4);
    putU32(at + bmpAt::height, 1);
    putU16(at + bmpAt::planes, 1);
    putU16(at + bmpAt::bits, 4);
    putU32(at + bmpAt::compression, std::uint32_t(Compression::runLength4));
    putU32(at + bmpAt::pixelBytes, sizeof runs);
    putU32(at + bmpAt::coloursUsed, 16);
    // Each colour its own red, so that the colour gives its index.
    for (size_t i = 0; i < 16; ++i)
        at[paletteAt + i * 4 + 2] = (unsigned char)(i * 16);

    // The stream reads straight from probe, which therefore has to outlive the load. The 1 makes
    // SDL close the stream, even when loading fails.
    SDL_RWops* stream = SDL_RWFromConstMem(probe.data(), int(probe.size()));
    SDL_Surface* image = stream ? SDL_LoadBMP_RW(stream, 1) : nullptr;
    if (image == nullptr)
        return RunPlacement::unknown;
    RunPlacement answer = RunPlacement::unknown;
    if (image->format->BytesPerPixel == 1 && image->w == 4 && SDL_LockSurface(image) == 0) {
        // -1 marks the pixel moved over, which no run draws, so its colour is not compared.
        const int want[4] = {1, 2, -1, 3};
        // Holds until one drawn pixel differs from its expected red of 16, 32 or 48.
        answer = RunPlacement::byPixel;
        for (int x = 0; x < 4; ++x) {
            Uint8 red, green, blue;
            SDL_GetRGB(static_cast<Uint8*>(image->pixels)[x], image->format, &red, &green, &blue);
            if (want[x] >= 0 && red != want[x] * 16)
                answer = RunPlacement::byByte;
        }
        SDL_UnlockSurface(image);
    }
    SDL_FreeSurface(image);
    return answer;
}

}

RunPlacement sdlRunPlacement()
{
    static const RunPlacement answer = askSdl();
    return answer;
}
