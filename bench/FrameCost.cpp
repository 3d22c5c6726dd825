// SPDX-License-Identifier: MIT
// Frame cost: the program's frame (Engine::draw) against the least SDL code
// that draws the same frame (two blits and a flip), a frame drawn from
// unconverted surfaces, and a copy of the display surface, timed per frame
// and counted in instructions under callgrind.

#include "Bench.h"

#include "Engine.h"
#include "Run.h"
#include "SdlStack.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The frames being compared. Each is a function of its own, kept out of
// line, so that callgrind can count the instructions of each alone.
struct Scene {
    Engine* engine;
    SDL_Surface* screen;
    SDL_Surface* background;  // converted to the display format
    SDL_Surface* sprite;
    SDL_Surface* rawBackground;  // as loaded, not converted
    SDL_Surface* rawSprite;
};

__attribute__((noinline)) void engineFrames(Scene& scene, int frames)
{
    for (int i = 0; i < frames; ++i)
        scene.engine->draw();
}

void blitAndFlip(SDL_Surface* screen, SDL_Surface* background, SDL_Surface* sprite, int frames)
{
    for (int i = 0; i < frames; ++i) {
        SDL_Rect at;
        at.x = 0;
        at.y = 0;
        SDL_BlitSurface(background, nullptr, screen, &at);
        at.x = 580;
        at.y = 50;
        SDL_BlitSurface(sprite, nullptr, screen, &at);
        SDL_Flip(screen);
    }
}

// The same frame with nothing of the program around it: two blits and a
// flip.
__attribute__((noinline)) void leastSdlFrames(Scene& scene, int frames)
{
    blitAndFlip(scene.screen, scene.background, scene.sprite, frames);
}

__attribute__((noinline)) void unconvertedFrames(Scene& scene, int frames)
{
    blitAndFlip(scene.screen, scene.rawBackground, scene.rawSprite, frames);
}

std::vector<char> copyTarget;

__attribute__((noinline)) void memoryFloorFrames(Scene& scene, int frames)
{
    size_t bytes = size_t(scene.screen->pitch) * size_t(scene.screen->h);
    copyTarget.resize(bytes);
    for (int i = 0; i < frames; ++i) {
        SDL_LockSurface(scene.screen);
        std::memcpy(copyTarget.data(), scene.screen->pixels, bytes);
        SDL_UnlockSurface(scene.screen);
        asm volatile("" : : "r"(copyTarget.data()) : "memory");
    }
}

void setUpScene(Scene& scene, Engine& engine)
{
    engine.init();
    scene.engine = &engine;
    scene.screen = SDL_GetVideoSurface();
    scene.rawBackground = SDL_LoadBMP("bg.bmp");
    scene.rawSprite = SDL_LoadBMP("pleft.bmp");
    scene.background = SDL_DisplayFormat(scene.rawBackground);
    scene.sprite = SDL_DisplayFormat(scene.rawSprite);
    SDL_SetColorKey(scene.sprite, SDL_SRCCOLORKEY | SDL_RLEACCEL,
                    SDL_MapRGB(scene.sprite->format, 255, 0, 255));
    SDL_SetColorKey(scene.rawSprite, SDL_SRCCOLORKEY | SDL_RLEACCEL,
                    SDL_MapRGB(scene.rawSprite->format, 255, 0, 255));
}

typedef void (*Frames)(Scene&, int);

// Measures in the current directory, which holds the bitmaps, and prints
// key=value lines for the driver.
}

int measureFrames(int frames, const char* only)
{
    Engine engine;
    Scene scene;
    setUpScene(scene, engine);
    const struct {
        const char* name;
        Frames run;
    } kinds[] = {{"engine", engineFrames},
                 {"least", leastSdlFrames},
                 {"unconverted", unconvertedFrames},
                 {"memcpy", memoryFloorFrames}};
    if (only) {
        // One kind, for callgrind to count.
        for (const auto& kind : kinds)
            if (std::strcmp(kind.name, only) == 0)
                kind.run(scene, frames);
        return 0;
    }
    // Warm up, then alternate the kinds in rounds, timing each frame, so
    // that drift in the machine's speed falls on all of them alike.
    for (const auto& kind : kinds)
        kind.run(scene, 20);
    std::map<std::string, std::vector<double>> times;
    const int rounds = 10;
    for (int round = 0; round < rounds; ++round)
        for (const auto& kind : kinds)
            for (int i = 0; i < frames / rounds; ++i) {
                double start = monotonicSeconds();
                kind.run(scene, 1);
                times[kind.name].push_back((monotonicSeconds() - start) * 1e6);
            }
    char driver[64] = "?";
    SDL_VideoDriverName(driver, sizeof driver);
    std::printf("sdl=%s\ndriver=%s\n", sdlStack().c_str(), driver);
    for (const auto& kind : kinds)
        std::printf("%s=%.1f\n", kind.name, median(times[kind.name]));
    return 0;
}

// Instructions that callgrind counts inside one kind of frame.
long long countInstructions(const std::string& self, const std::string& dir,
                            const std::string& env, const char* kind, int frames)
{
    std::string functions = std::string(kind) == "engine" ? "*engineFrames*" : "*leastSdlFrames*";
    std::string out = capture("cd '" + dir + "' && env " + env +
                              " valgrind --tool=callgrind --vgdb=no --callgrind-out-file=/dev/null"
                              " --toggle-collect='" + functions + "' '" + self +
                              "' --measure --frames " + std::to_string(frames) + " --only " +
                              kind);
    const long long count = callgrindInstructions(out);
    if (count <= 0)
        std::fprintf(stderr, "callgrind gave no count for %s frames:\n%s\n", kind,
                     out.substr(out.size() > 2000 ? out.size() - 2000 : 0).c_str());
    return count;
}
