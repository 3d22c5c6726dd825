// SPDX-License-Identifier: MIT
// Zembrolt: a sprite falls under gravity over a background, in a 640 x 480
// SDL 1.2 window, once Space is pressed.
//
// Start reading here: main's two loops (the fall, then the landed frame),
// then Engine.cpp, the scene, and Math.cpp, the formulas. Below them, one
// folder a layer, each file one concern:
//   bitmap/   a BMP file read once and checked before SDL sees it
//   display/  SDL's video opened and watched (X11, Wayland, drivers)
//   process/  signals, standard streams, the heap, the FPU, giving up
// The layers use only the ones named after them. Every failure ends the
// program with one line and status 1 (process/Fatal.h).

#include <cstddef>
#include <cstdlib>
#include <iterator>

#include <SDL.h>

#include "Engine.h"
#include "Math.h"
#include "process/CrashSignals.h"
#include "process/HeapReturn.h"
#include "process/QuitSignals.h"
#include "process/StandardStreams.h"

namespace {

// The fall: a constant speed to the left, a constant acceleration down, and
// a time that grows by one step in every moving frame.
const double speed = 2.5;
const double acceleration = 9.8;
const double timeStep = 0.001;
// The animation ends once the sprite's top edge is below this row.
const int landingRow = 340;
// A compositing window manager can miss the damage of the landing's frame:
// mutter on X11 (GNOME) kept the frame before it on the screen in a quarter
// of the landings, the sprite in the air, until the window was next
// uncovered. The landed frame is presented again this many milliseconds
// after the landing, once the compositor has painted what came before, and
// later once more, for a compositor held up on a busy machine.
const Uint32 presentAgainAfter[] = {300, 3000};

// What one drain of the event queue found.
struct Drained {
    bool quit = false;     // a quit request
    bool exposed = false;  // the window uncovered
};

// Takes every event waiting, also past a quit request (only the type of an
// event is looked at), after turning a quit signal into one.
Drained drainEvents()
{
    postQuitSignals();
    Drained drained;
    SDL_Event event;
    InSdl inSdl("SDL_PollEvent");
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT)
            drained.quit = true;
        else if (event.type == SDL_VIDEOEXPOSE)
            drained.exposed = true;
    }
    return drained;
}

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
        running = !drainEvents().quit;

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
    const Uint32 landedAt = SDL_GetTicks();
    size_t presentedAgain = 0;
    running = true;
    while (running) {
        const Drained drained = drainEvents();
        running = !drained.quit;
        if (!running)
            break;
        // The last frame again, as it stands, where the window lost it, and
        // at the moments after the landing (once, however many have passed;
        // the subtraction holds across the tick count's wrap).
        bool again = drained.exposed;
        const Uint32 sinceLanding = SDL_GetTicks() - landedAt;
        while (presentedAgain < std::size(presentAgainAfter) &&
               sinceLanding >= presentAgainAfter[presentedAgain]) {
            ++presentedAgain;
            again = true;
        }
        if (again)
            engineObj.present();
    }
    return 0;
}
