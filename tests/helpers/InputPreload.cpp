// SPDX-License-Identifier: MIT
// Scripted input for an installed program, loaded in front of SDL with
// LD_PRELOAD (the installed binary has no --wrap seam): Space reads as down
// in every key snapshot (unless ZEMBROLT_SPACE is "up"), and one quit
// request comes in each drain that ZEMBROLT_QUIT_DRAINS lists, numbered
// from 0 (by default 691: the wait loop's first, after a fall that starts
// in frame 0). ZEMBROLT_TRACE receives a line "frame X Y" at each flip,
// with the position of the frame's last blit (the sprite's), and "drain N"
// at the end of each drain; with ZEMBROLT_TRACE_TIMES set, each frame line
// ends with the CLOCK_MONOTONIC time of its flip, in seconds. The trace
// ends with "trace full" at 4 MiB. With ZEMBROLT_SAVE_SCREEN set, the screen
// surface as SDL holds it, the last frame drawn, is saved there as a BMP
// file when the program shuts SDL down. With ZEMBROLT_CRASH_DRAIN set to
// a drain's number, SDL_PollEvent crashes in that drain, as a library
// under SDL can: a read of address 0x10.

#include <SDL.h>

#include <dlfcn.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <sstream>

namespace {

template <class Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// A whole run writes some 20 KB; a program that never ends writes a drain
// line as fast as it loops, so the trace stops at this size, with a last
// line that says so.
const long traceLimit = 4L << 20;

std::FILE* trace()
{
    static std::FILE* file = [] {
        const char* path = std::getenv("ZEMBROLT_TRACE");
        return path ? std::fopen(path, "w") : nullptr;
    }();
    return file;
}

void traceLine(const char* format, ...)
{
    static long written = 0;
    if (!trace() || written > traceLimit)
        return;
    std::va_list arguments;
    va_start(arguments, format);
    int length = std::vfprintf(trace(), format, arguments);
    va_end(arguments);
    written += length > 0 ? length : 0;
    if (written > traceLimit) {
        std::fputs("trace full\n", trace());
        std::fflush(trace());
    }
}

long drains = 0;
bool quitSent = false;
int spriteX = 0, spriteY = 0;
Uint8 keys[SDLK_LAST];

}

extern "C" int SDL_PollEvent(SDL_Event* event)
{
    static auto real = next<int (*)(SDL_Event*)>("SDL_PollEvent");
    static const std::set<long> quitDrains = [] {
        const char* list = std::getenv("ZEMBROLT_QUIT_DRAINS");
        std::istringstream numbers(list ? list : "691");
        std::set<long> drains;
        for (long drain; numbers >> drain;)
            drains.insert(drain);
        return drains;
    }();
    static const long crashDrain = [] {
        const char* drain = std::getenv("ZEMBROLT_CRASH_DRAIN");
        return drain ? std::atol(drain) : -1;
    }();
    if (drains == crashDrain) {
        static volatile std::uintptr_t nowhere = 0x10;
        return *reinterpret_cast<volatile int*>(nowhere);
    }
    if (quitDrains.count(drains) && !quitSent) {
        quitSent = true;
        std::memset(event, 0, sizeof *event);
        event->type = SDL_QUIT;
        return 1;
    }
    if (real(event))
        return 1;
    traceLine("drain %ld\n", drains);
    ++drains;
    quitSent = false;
    return 0;
}

extern "C" Uint8* SDL_GetKeyState(int* numkeys)
{
    static auto real = next<Uint8* (*)(int*)>("SDL_GetKeyState");
    static const bool spaceUp = std::getenv("ZEMBROLT_SPACE") &&
                                std::strcmp(std::getenv("ZEMBROLT_SPACE"), "up") == 0;
    std::memcpy(keys, real(numkeys), sizeof keys);
    if (!spaceUp)
        keys[SDLK_SPACE] = 1;
    return keys;
}

extern "C" int SDL_UpperBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst,
                             SDL_Rect* dstrect)
{
    static auto real =
        next<int (*)(SDL_Surface*, SDL_Rect*, SDL_Surface*, SDL_Rect*)>("SDL_UpperBlit");
    if (dstrect) {
        spriteX = dstrect->x;
        spriteY = dstrect->y;
    }
    return real(src, srcrect, dst, dstrect);
}

extern "C" int SDL_Flip(SDL_Surface* screen)
{
    static auto real = next<int (*)(SDL_Surface*)>("SDL_Flip");
    static const bool times = std::getenv("ZEMBROLT_TRACE_TIMES") != nullptr;
    if (times && trace()) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        traceLine("frame %d %d %.6f\n", spriteX, spriteY,
                  double(now.tv_sec) + double(now.tv_nsec) * 1e-9);
    } else {
        traceLine("frame %d %d\n", spriteX, spriteY);
    }
    return real(screen);
}

extern "C" void SDL_Quit(void)
{
    static auto real = next<void (*)(void)>("SDL_Quit");
    const char* path = std::getenv("ZEMBROLT_SAVE_SCREEN");
    if (path != nullptr && SDL_GetVideoSurface() != nullptr)
        SDL_SaveBMP(SDL_GetVideoSurface(), path);
    real();
}
