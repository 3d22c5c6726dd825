// SPDX-License-Identifier: MIT
#include "SdlStack.h"

#include "display/SdlImplementation.h"

#include <SDL.h>

#include <dlfcn.h>

namespace {

// The version of a library already in the process, through its own
// SDL_GetVersion; empty where it is not loaded.
std::string loadedVersion(const char* library, bool packed)
{
    // RTLD_NOLOAD yields a handle only for a library that is already loaded, so asking cannot pull
    // one in and change the answer. The handle still adds a reference, which dlclose drops below.
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr)
        return "";
    void* getVersion = dlsym(handle, "SDL_GetVersion");
    std::string version;
    if (getVersion != nullptr && packed) {
        // SDL 3 returns major * 1000000 + minor * 1000 + patch.
        int number = reinterpret_cast<int (*)()>(getVersion)();
        // 3004018 gives 3, 4 and 18, hence "3.4.18".
        version = std::to_string(number / 1000000) + "." + std::to_string(number / 1000 % 1000) +
                  "." + std::to_string(number % 1000);
    } else if (getVersion != nullptr) {
        // SDL 2 writes major, minor and patch as three bytes in this order, so a plain array can
        // receive them.
        unsigned char parts[3] = {};
        reinterpret_cast<void (*)(unsigned char*)>(getVersion)(parts);
        version = std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
                  std::to_string(parts[2]);
    }
    dlclose(handle);
    return version;
}

}

std::string sdlStack()
{
    const SDL_version* version = SDL_Linked_Version();
    const bool compat = loadedSdl12Compat();
    std::string stack = std::string(compat ? "sdl12-compat " : "classic SDL ") +
                        std::to_string(version->major) + "." + std::to_string(version->minor) +
                        "." + std::to_string(version->patch);
    if (!compat)
        return stack;
    // sdl2-compat, an SDL2 on SDL 3, loads SDL 3 in turn.
    const bool started = SDL_WasInit(0) != 0;
    if (!started)
        SDL_Init(0);
    // Both are asked before the SDL_Quit below, while what SDL loaded as it started is still held.
    std::string three = loadedVersion("libSDL3.so.0", true);
    std::string two = loadedVersion("libSDL2-2.0.so.0", false);
    // An SDL 3 in the process is what marks the SDL2 as sdl2-compat.
    if (!two.empty())
        stack += (three.empty() ? " on SDL2 " : " on sdl2-compat ") + two;
    if (!three.empty())
        stack += " on SDL3 " + three;
    // Undoes only the SDL_Init above; a caller's running subsystems stay up.
    if (!started)
        SDL_Quit();
    return stack;
}
