// SPDX-License-Identifier: MIT
#include "Signals.h"

#include <SDL.h>

#include <csignal>
#include <initializer_list>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

// Set by the handler, cleared by the main thread. Several signals between
// two drains make one request: in one drain, any number of quit events
// means the same as one.
volatile std::sig_atomic_t signalled = 0;

extern "C" void noteQuitSignal(int)
{
    signalled = 1;
}

extern "C" void endByDefault(int signal)
{
    // SA_RESETHAND has put back the default action: raising the signal
    // again ends the process as if no handler had been there.
    raise(signal);
}

// Installs handler for signal with flags, unless the signal is handled or
// ignored already.
void handleUnlessTaken(int signal, void (*handler)(int), int flags)
{
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
        (current.sa_flags & SA_SIGINFO))
        return;
    struct sigaction wanted {};
    wanted.sa_handler = handler;
    sigemptyset(&wanted.sa_mask);
    wanted.sa_flags = flags;
    sigaction(signal, &wanted, nullptr);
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

void keepFatalSignalsFatal()
{
    for (int signal : {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE})
        handleUnlessTaken(signal, endByDefault, SA_RESETHAND | SA_NODEFER);
}

bool signalWhenReadable(int descriptor, void (*handler)(int))
{
    struct sigaction io {};
    io.sa_handler = handler;
    sigemptyset(&io.sa_mask);
    io.sa_flags = SA_RESTART;
    sigaction(SIGIO, &io, nullptr);
    if (fcntl(descriptor, F_SETOWN, getpid()) != 0 ||
        fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_ASYNC) != 0)
        return false;
    handler(SIGIO);
    return true;
}
