// SPDX-License-Identifier: MIT
#include "QuitSignals.h"

#include "SignalAction.h"

#include <SDL.h>

#include <csignal>
#include <initializer_list>

#include <signal.h>

namespace {

// Set by the handler, cleared by the main thread. Several signals between
// two drains make one request: in one drain, any number of quit events
// means the same as one.
volatile std::sig_atomic_t signalled = 0;

// Set while the program sets up: from the start until the loops can take
// a request.
volatile std::sig_atomic_t settingUp = 1;

extern "C" void noteQuitSignal(int signal)
{
    if (settingUp) {
        struct sigaction ending {};
        ending.sa_handler = SIG_DFL;
        sigemptyset(&ending.sa_mask);
        sigaction(signal, &ending, nullptr);
        raise(signal);
        return;
    }
    signalled = 1;
}

}

void catchQuitSignals()
{
    // Interrupted calls go on, as under signal().
    for (int signal : {SIGINT, SIGTERM})
        handleUnlessTaken(signal, noteQuitSignal, SA_RESTART);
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

void doneSettingUp()
{
    settingUp = 0;
}
