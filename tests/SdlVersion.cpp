// SPDX-License-Identifier: MIT
// Prints which SDL 1.2 implementation and version this process has loaded,
// "classic SDL 1.2.15" or "sdl12-compat 1.2.N": the suite's runs are told
// apart by what they really load, not by their names.

#include <SDL.h>

#include <cstdio>

int main()
{
    const SDL_version* version = SDL_Linked_Version();
    // sdl12-compat numbers itself from 1.2.50 on.
    std::printf("%s %d.%d.%d\n", version->patch >= 50 ? "sdl12-compat" : "classic SDL",
                version->major, version->minor, version->patch);
    return 0;
}
