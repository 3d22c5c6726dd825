// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_QUIT_SIGNALS_H
#define ZEMBROLT_QUIT_SIGNALS_H

// SIGINT and SIGTERM ask the program to quit. The handlers are put in
// before SDL_Init: SDL 1.2 leaves alone a handler that it finds in place,
// and classic SDL's own handler pushes the quit event from inside the
// signal handler, taking the event queue's lock; when the signal lands
// while the main thread holds that lock (nearly always, in a loop that
// does nothing but poll), the program sleeps for ever.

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

// Set-up, which lasts from the start, has ended: the loops take quit
// requests from here on.
void doneSettingUp();

#endif
