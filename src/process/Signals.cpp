// SPDX-License-Identifier: MIT
#include "Signals.h"

#include "Fatal.h"

#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <initializer_list>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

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

// The watch over the display's set-up: whether it is on, how many looks
// are running (on any thread: SIGALRM goes to whichever thread takes it),
// the line to end with, and the CPU time at the last look.
std::atomic<int> watching {0};
std::atomic<int> looking {0};
const char* silentLine = nullptr;
long long lastCpuNanoseconds = 0;
int stillLooks = 0;
// Looks every 5 s; two looks in a row without 1 ms of CPU time gained.
const unsigned lookSeconds = 5;
const int stillLooksToEnd = 2;
const long long gainedNanoseconds = 1000000;

long long cpuNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return (long long)now.tv_sec * 1000000000 + now.tv_nsec;
}

extern "C" void lookAtSetUp(int)
{
    const int saved = errno;
    ++looking;
    // A look that fires as the watch ends arms no further alarm: that one
    // would find the default action back, and end the program.
    if (watching) {
        const long long now = cpuNanoseconds();
        stillLooks = now - lastCpuNanoseconds < gainedNanoseconds ? stillLooks + 1 : 0;
        lastCpuNanoseconds = now;
        if (stillLooks >= stillLooksToEnd && silentLine != nullptr)
            die(silentLine, Ending::atOnce);
        alarm(lookSeconds);
    }
    --looking;
    errno = saved;
}

extern "C" void endByDefault(int signal)
{
    // SA_RESETHAND has put back the default action: raising the signal
    // again ends the process as if no handler had been there.
    raise(signal);
}

// Installs handler (or SIG_IGN) for signal with flags, unless the signal is
// handled or ignored already.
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

void leaveFatalSignalsToSdl()
{
    for (int signal : {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == endByDefault) {
            current.sa_handler = SIG_DFL;
            current.sa_flags = 0;
            sigaction(signal, &current, nullptr);
        }
    }
}

void ignoreBrokenPipes()
{
    handleUnlessTaken(SIGPIPE, SIG_IGN, 0);
}

void doneSettingUp()
{
    settingUp = 0;
}

void watchDisplaySetUp(const char* line)
{
    silentLine = line;
    lastCpuNanoseconds = cpuNanoseconds();
    stillLooks = 0;
    struct sigaction look {};
    look.sa_handler = lookAtSetUp;
    sigemptyset(&look.sa_mask);
    look.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &look, nullptr);
    watching = 1;
    alarm(lookSeconds);
}

void doneWithDisplaySetUp()
{
    // No look from here on arms an alarm; one on another thread that is
    // past its check already is let finish before the last alarm is
    // cancelled.
    watching = 0;
    while (looking)
        sched_yield();
    alarm(0);
    // Ignoring SIGALRM discards one that fired before the cancel and is
    // still pending; only then does the default action come back.
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_IGN;
    sigaction(SIGALRM, &action, nullptr);
    action.sa_handler = SIG_DFL;
    sigaction(SIGALRM, &action, nullptr);
    silentLine = nullptr;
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

void stopSignallingWhenReadable(int descriptor)
{
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_ASYNC);
}
