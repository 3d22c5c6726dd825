// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_SIGNAL_ACTION_H
#define ZEMBROLT_SIGNAL_ACTION_H

#include <signal.h>

// Installs handler (or SIG_IGN) for signal with flags, unless the signal is
// handled or ignored already: what the caller set up (a sanitizer's
// runtime, nohup) stays.
void handleUnlessTaken(int signal, void (*handler)(int), int flags);

// The same for a handler that takes the signal's information and context
// (SA_SIGINFO is added to flags).
void handleUnlessTaken(int signal, void (*handler)(int, siginfo_t*, void*), int flags);

#endif
