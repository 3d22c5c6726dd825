// SPDX-License-Identifier: MIT
#include "CrashSignals.h"

#include "SignalAction.h"

#include <csignal>
#include <initializer_list>

#include <signal.h>

namespace {

const int crashSignals[] = {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE};

extern "C" void endByDefault(int signal)
{
    // SA_RESETHAND has put back the default action: raising the signal
    // again ends the process as if no handler had been there.
    raise(signal);
}

}

void keepFatalSignalsFatal()
{
    for (int signal : crashSignals)
        handleUnlessTaken(signal, endByDefault, SA_RESETHAND | SA_NODEFER);
}

void leaveFatalSignalsToSdl()
{
    for (int signal : crashSignals) {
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
