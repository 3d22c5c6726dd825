// SPDX-License-Identifier: MIT
// The floor of the program's set-up: the least SDL code that loads the two
// bitmaps of its working folder, converts them to the display's format,
// keys the sprite and draws one frame, then ends.
//   plain_load                        SDL_LoadBMP from each file
//   ZEMBROLT_LOAD=memory plain_load   each file read whole into memory
//                       first, and SDL's reader given a stream over it (as
//                       the program gives it its checked copy)
// Exits 0 once the frame is presented, 1 when a step fails.

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>

namespace {

bool fromMemory = false;

SDL_Surface* load(const char* name)
{
    SDL_Surface* loaded;
    if (fromMemory) {
        // One read of the whole file, as the program's copy is read.
        std::vector<char> bytes;
        if (FILE* file = std::fopen(name, "rb")) {
            struct stat status;
            if (fstat(fileno(file), &status) == 0) {
                bytes.resize(size_t(status.st_size));
                bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
            }
            std::fclose(file);
        }
        loaded = SDL_LoadBMP_RW(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1);
    } else {
        loaded = SDL_LoadBMP(name);
    }
    if (loaded == nullptr)
        return nullptr;
    SDL_Surface* converted = SDL_DisplayFormat(loaded);
    SDL_FreeSurface(loaded);
    return converted;
}

}

int main()
{
    const char* from = std::getenv("ZEMBROLT_LOAD");
    fromMemory = from != nullptr && std::strcmp(from, "memory") == 0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Surface* screen = SDL_SetVideoMode(640, 480, 32, SDL_HWSURFACE | SDL_DOUBLEBUF);
    SDL_Surface* background = screen ? load("bg.bmp") : nullptr;
    SDL_Surface* sprite = background ? load("pleft.bmp") : nullptr;
    if (sprite == nullptr) {
        std::fprintf(stderr, "plain_load: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_SetColorKey(sprite, SDL_SRCCOLORKEY | SDL_RLEACCEL, SDL_MapRGB(sprite->format, 255, 0, 255));
    SDL_BlitSurface(background, nullptr, screen, nullptr);
    SDL_Rect at = {580, 50, 0, 0};
    SDL_BlitSurface(sprite, nullptr, screen, &at);
    SDL_Flip(screen);
    SDL_Quit();
    return 0;
}
