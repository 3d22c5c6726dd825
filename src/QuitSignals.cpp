// SPDX-License-Identifier: MIT
#include "QuitSignals.h"

#include <SDL.h>

#include <csignal>
#include <initializer_list>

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
    for (int signal : {SIGINT, SIGTERM}) {
        // Ignored when the program started (a background job of a script,
        // nohup): the caller meant these to stay away, and they do. SDL
        // too keeps a disposition that it finds in place.
        if (std::signal(signal, noteQuitSignal) == SIG_IGN)
            std::signal(signal, SIG_IGN);
    }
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
