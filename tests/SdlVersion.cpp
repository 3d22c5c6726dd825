// SPDX-License-Identifier: MIT
// Prints which SDL 1.2 implementation and version this process has loaded,
// "classic SDL 1.2.15" or "sdl12-compat 1.2.N on SDL2 2.M.K", "... on
// sdl2-compat 2.M.K on SDL3 3.L.J": the suite's runs are told apart by what
// they really load, not by their names.

#include <SDL.h>

#include <dlfcn.h>

#include <cstdio>
#include <string_view>

namespace {

// The version of a library already in the process, through its own
// SDL_GetVersion; false where it is not loaded.
bool loadedVersion(const char* library, int& major, int& minor, int& patch)
{
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    void* getVersion = dlsym(handle, "SDL_GetVersion");
    bool found = getVersion != nullptr;
    if (found && std::string_view(library).find("SDL3") != std::string_view::npos) {
        // SDL 3 returns major * 1000000 + minor * 1000 + patch.
        int version = reinterpret_cast<int (*)()>(getVersion)();
        major = version / 1000000;
        minor = version / 1000 % 1000;
        patch = version % 1000;
    } else if (found) {
        unsigned char version[3] = {};
        reinterpret_cast<void (*)(unsigned char*)>(getVersion)(version);
        major = version[0];
        minor = version[1];
        patch = version[2];
    }
    dlclose(handle);
    return found;
}

}

int main()
{
    const SDL_version* version = SDL_Linked_Version();
    // sdl12-compat numbers itself from 1.2.50 on.
    const bool compat = version->patch >= 50;
    std::printf("%s %d.%d.%d", compat ? "sdl12-compat" : "classic SDL", version->major,
                version->minor, version->patch);
    if (compat) {
        // sdl12-compat loads SDL2 as it starts; sdl2-compat, an SDL2 on
        // SDL 3, loads SDL 3 in turn.
        SDL_Init(0);
        int major = 0, minor = 0, patch = 0;
        const bool three = loadedVersion("libSDL3.so.0", major, minor, patch);
        int major2 = 0, minor2 = 0, patch2 = 0;
        if (loadedVersion("libSDL2-2.0.so.0", major2, minor2, patch2))
            std::printf(" on %s %d.%d.%d", three ? "sdl2-compat" : "SDL2", major2, minor2, patch2);
        if (three)
            std::printf(" on SDL3 %d.%d.%d", major, minor, patch);
        SDL_Quit();
    }
    std::printf("\n");
    return 0;
}
