// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_FATAL_SIGNALS_H
#define ZEMBROLT_FATAL_SIGNALS_H

// SIGQUIT (Ctrl-\), SIGSEGV, SIGBUS and SIGFPE end the program at once, as
// they end any program, also while the X library holds its lock.
//
// Classic SDL 1.2 catches these in SDL_Init and calls SDL_Quit from its
// handler: when the signal lands in the middle of a flip, SDL_Quit waits
// for the X library's lock that the interrupted flip holds, and the
// program freezes for good. SDL leaves alone a handler that it finds in
// place, so the program puts in one of its own first, which only restores
// the default action and raises the signal again: a core dump and the end,
// with nothing run on the way. Where something else already handles one of
// them (a sanitizer's runtime, for its reports), that one stays.
//
// Call before SDL_Init.
void keepFatalSignalsFatal();

#endif
