// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_QUIT_SIGNALS_H
#define ZEMBROLT_QUIT_SIGNALS_H

// SIGINT and SIGTERM as quit requests, delivered without a deadlock.
//
// Classic SDL 1.2's own handler pushes the quit event from inside the signal
// handler, taking the event queue's lock; when the signal lands while the
// main thread holds that lock (nearly always, in a loop that does nothing
// but poll), the program sleeps for ever. These handlers only note the
// signal, and SDL keeps a handler that it finds already installed.

// Installs the handlers, except for a signal that is ignored already, which
// stays ignored. Call before SDL_Init.
void catchQuitSignals();

// Turns a signal noted since the last call into one SDL_QUIT event, from
// the main thread, outside any lock of SDL's. Call before each drain of
// the event queue, so that the drain that follows sees it.
void postQuitSignals();

#endif
