// SPDX-License-Identifier: MIT
#include "SignalAction.h"

#include <csignal>

#include <signal.h>

// Queries the signal's current action and installs handler only over SIG_DFL.
void handleUnlessTaken(int signal, void (*handler)(int), int flags)
{
    struct sigaction current {};
    // With SA_SIGINFO set, the handler is in sa_sigaction, so sa_handler alone proves nothing.
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
        (current.sa_flags & SA_SIGINFO))
        return;
    struct sigaction wanted {};
    wanted.sa_handler = handler;
    sigemptyset(&wanted.sa_mask);
    wanted.sa_flags = flags;
    sigaction(signal, &wanted, nullptr);
}
