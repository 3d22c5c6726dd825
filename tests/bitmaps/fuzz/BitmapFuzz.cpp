// SPDX-License-Identifier: MIT
// libFuzzer target: arbitrary bytes through the program's own loading path,
// as if they were bg.bmp or pleft.bmp. The header check, SDL's BMP reader,
// the conversion to the 640 x 480 x 32 display's format, the colour key and
// a blit onto the display all run for every input.

#include "bitmap/BitmapLoad.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {
SDL_Surface* screen;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0 ||
        !(screen = SDL_SetVideoMode(640, 480, 32, SDL_HWSURFACE | SDL_DOUBLEBUF))) {
        std::fprintf(stderr, "bitmap fuzz: cannot set up the dummy display: %s\n", SDL_GetError());
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A file in memory, read as the program reads its files.
    int descriptor = memfd_create("bitmap", MFD_CLOEXEC);
    if (descriptor < 0 || write(descriptor, data, size) != ssize_t(size)) {
        std::fprintf(stderr, "bitmap fuzz: cannot hold the input in a file\n");
        std::abort();
    }
    // Opened by its name, as bg.bmp would be.
    char name[64];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", descriptor);
    std::string why;
    SDL_Surface* image;
    const bool loaded = loadBitmap(name, image, why);
    close(descriptor);
    if (!loaded)
        return 0;
    SDL_SetColorKey(image, SDL_SRCCOLORKEY | SDL_RLEACCEL, SDL_MapRGB(image->format, 255, 0, 255));
    // Once inside the display and once hanging over its top-left corner.
    SDL_Rect dest;
    dest.x = 300;
    dest.y = 200;
    SDL_BlitSurface(image, nullptr, screen, &dest);
    dest.x = -7;
    dest.y = -5;
    SDL_BlitSurface(image, nullptr, screen, &dest);
    SDL_FreeSurface(image);
    return 0;
}
