// SPDX-License-Identifier: MIT
#include "FatalSignals.h"

#include <csignal>
#include <initializer_list>

#include <signal.h>

namespace {

extern "C" void endByDefault(int signal)
{
    // SA_RESETHAND has put back the default action: raising the signal
    // again ends the process as if no handler had been there.
    raise(signal);
}

}

void keepFatalSignalsFatal()
{
    for (int signal : {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO))
            continue;
        struct sigaction ending {};
        ending.sa_handler = endByDefault;
        sigemptyset(&ending.sa_mask);
        ending.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigaction(signal, &ending, nullptr);
    }
}
