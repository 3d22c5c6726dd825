// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_SIGNALS_H
#define ZEMBROLT_SIGNALS_H

// What signals do to the program: SIGINT and SIGTERM ask it to quit, and
// SIGQUIT (Ctrl-\), SIGSEGV, SIGBUS and SIGFPE end it at once, as they end
// any program. Both sets are put in before SDL_Init: SDL 1.2 leaves alone
// a handler that it finds in place, and classic SDL's own handlers are not
// safe in a signal.
//
// Classic SDL's handler for SIGINT and SIGTERM pushes the quit event from
// inside the signal handler, taking the event queue's lock; when the
// signal lands while the main thread holds that lock (nearly always, in a
// loop that does nothing but poll), the program sleeps for ever. Its
// handler for the fatal signals calls SDL_Quit, which, when the signal
// lands in the middle of a flip, waits for the X library's lock that the
// interrupted flip holds: the program freezes for good.

// SIGINT and SIGTERM only note the signal, except where one is ignored
// already (a background job of a script, nohup): the caller meant it to
// stay away, and it does. Until set-up is done (doneSettingUp) a quit
// request ends the program at once, as the signal's default does: no loop
// runs yet to stage it, and a display that keeps set-up waiting would
// otherwise leave only SIGKILL.
void catchQuitSignals();

// Turns a signal noted since the last call into one SDL_QUIT event, from
// the main thread, outside any lock of SDL's. Call before each drain of
// the event queue, so that the drain that follows sees it.
void postQuitSignals();

// Set-up, which lasts from the start, has ended. While the display is being opened (between
// watchDisplaySetUp and doneWithDisplaySetUp), a process that gains no CPU
// time for 10 s is waiting on a display that does not answer (a listener
// that accepts and stays silent, a stopped X server, a stuck forwarder):
// it then ends with line (a whole line), status 1. A process that is only
// starved on a busy machine still gains CPU time, and waits on.
void doneSettingUp();
void watchDisplaySetUp(const char* line);
void doneWithDisplaySetUp();

// The fatal signals get a handler that only restores the default action
// and raises the signal again: a core dump and the end, with nothing run
// on the way. Where something else already handles one of them (a
// sanitizer's runtime, for its reports) or ignores it, that stays.
void keepFatalSignalsFatal();

// Gives the fatal signals that have the program's handler their default
// action back, so that SDL_Init(0) then puts classic SDL's own handler in
// for them. For a driver that draws on the console: there SDL's handler
// shuts SDL down, which gives the console back its keyboard and video
// mode, and no X library lock can freeze it.
void leaveFatalSignalsToSdl();

// SIGPIPE is ignored, unless the caller handles it already: a write to a
// display's connection whose server has just gone (killed between the X
// library's look at the connection and its write) then fails with EPIPE,
// and the library reports the lost connection, instead of the program
// ending silently by the signal.
void ignoreBrokenPipes();

// Calls handler, as the handler of SIGIO, whenever something can be read
// from the descriptor, and once now for what came before; the watches of
// the display's connections. Gives false if the kernel takes no such
// watch on it. One descriptor at a time.
bool signalWhenReadable(int descriptor, void (*handler)(int));

// Ends signalWhenReadable's watch on the descriptor. Safe in a signal
// handler.
void stopSignallingWhenReadable(int descriptor);

#endif
