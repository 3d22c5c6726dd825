// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_SIGNAL_ACTION_H
#define ZEMBROLT_SIGNAL_ACTION_H

// Installs handler (or SIG_IGN) for signal with flags, unless the signal is
// handled or ignored already: what the caller set up (a sanitizer's
// runtime, nohup) stays.
void handleUnlessTaken(int signal, void (*handler)(int), int flags);

#endif
