// SPDX-License-Identifier: MIT
#include <cstdlib>

#include <SDL.h>

#include "Engine.h"
#include "Math.h"
#include "process/HeapReturn.h"
#include "process/Signals.h"
#include "process/StandardStreams.h"

namespace {

// The fall: a constant speed to the left, a constant acceleration down, and
// a time that grows by one step in every moving frame.
const double speed = 2.5;
const double acceleration = 9.8;
const double timeStep = 0.001;
// The animation ends once the sprite's top edge is below this row.
const int landingRow = 340;

}

int main(int argc, char* argv[])
{
    (void)argc;
    (void)argv;
    // Before anything opens a file, which could otherwise take the number
    // of a closed standard stream.
    openStandardStreams();
    returnLargeBlocks();
    // SDL 1.2 on this platform has no entry shim to do it: shut SDL down,
    // and so close the window, whenever the process exits.
    std::atexit(SDL_Quit);
    // Before SDL_Init, which keeps these handlers in place of its own.
    keepFatalSignalsFatal();
    catchQuitSignals();
    ignoreBrokenPipes();

    bool running = true;
    bool started = false;
    double elapsed = 0.0;

    Engine engineObj;
    engineObj.init();
    Math math;

    while (running) {
        postQuitSignals();
        SDL_Event event;
        // Drain the whole queue, also past a quit request; only the type of
        // an event is looked at.
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT)
                running = false;
        }

        // Space is taken from the key state, after the drain, never from
        // key events; once seen it starts the motion for good.
        Uint8* keys = SDL_GetKeyState(nullptr);
        if (keys[SDLK_SPACE])
            started = true;

        if (started) {
            // Each step is the whole distance for the time so far, not the
            // increment since the last frame; the sprite moves by it again
            // every frame.
            engineObj.moveLeft(int(math.distance(speed, elapsed)));
            engineObj.moveDown(int(math.fallDistance(acceleration, elapsed)));
            elapsed += timeStep;
        }

        engineObj.draw();

        if (engineObj.getY() > landingRow)
            running = false;
    }

    // Whatever ended the animation, the last frame stays up until a further
    // quit request.
    running = true;
    while (running) {
        postQuitSignals();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT)
                running = false;
        }
    }
    return 0;
}
