// SPDX-License-Identifier: MIT
#include "SignalAction.h"

#include <csignal>

#include <signal.h>

namespace {

// Asks sigaction for the current action with no new one, so nothing changes; a failed query counts
// as taken, and both installers below then leave the signal alone.
bool isTaken(int signal)
{
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
           (current.sa_flags & SA_SIGINFO);
}

}

void handleUnlessTaken(int signal, void (*handler)(int), int flags)
{
    if (isTaken(signal))
        return;
    struct sigaction wanted {};
    wanted.sa_handler = handler;
    sigemptyset(&wanted.sa_mask);
    wanted.sa_flags = flags;
    sigaction(signal, &wanted, nullptr);
}

void handleUnlessTaken(int signal, void (*handler)(int, siginfo_t*, void*), int flags)
{
    if (isTaken(signal))
        return;
    struct sigaction wanted {};
    wanted.sa_sigaction = handler;
    sigemptyset(&wanted.sa_mask);
    // Without SA_SIGINFO the handler would be called as a one-argument one, its information and
    // context arguments meaningless.
    wanted.sa_flags = flags | SA_SIGINFO;
    sigaction(signal, &wanted, nullptr);
}
