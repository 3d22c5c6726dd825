// SPDX-License-Identifier: MIT
#include "QuitSignals.h"

#include <SDL.h>

#include <csignal>

namespace {

// Set by the handler, cleared by the main thread. Several signals between
// two drains make one request: in one drain, any number of quit events
// means the same as one.
volatile std::sig_atomic_t signalled = 0;

extern "C" void noteQuitSignal(int)
{
    signalled = 1;
}

}

void catchQuitSignals()
{
    std::signal(SIGINT, noteQuitSignal);
    std::signal(SIGTERM, noteQuitSignal);
}

void postQuitSignals()
{
    if (!signalled)
        return;
    signalled = 0;
    SDL_Event quit;
    quit.type = SDL_QUIT;
    // With the queue full, keep the request for the next drain.
    if (SDL_PushEvent(&quit) != 0)
        signalled = 1;
}
