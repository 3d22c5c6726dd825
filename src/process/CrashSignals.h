// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_CRASH_SIGNALS_H
#define ZEMBROLT_CRASH_SIGNALS_H

// SIGQUIT (Ctrl-\), SIGSEGV, SIGBUS and SIGFPE end the program at once, as
// they end any program, and SIGPIPE does not end it at all. Put in before
// SDL_Init, which keeps a handler it finds in place: classic SDL's own
// handler for the crash signals calls SDL_Quit, which, when the signal
// lands in the middle of a flip, waits for the X library's lock that the
// interrupted flip holds: the program would freeze for good.

// The crash signals get a handler that only restores the default action
// and raises the signal again: a core dump and the end, with nothing run
// on the way. Where something else already handles one of them (a
// sanitizer's runtime, for its reports) or ignores it, that stays.
//
// A real crash (SIGSEGV, SIGBUS or SIGFPE from the processor, not sent by
// a process) first writes one line that says what crashed: the library
// the faulting instruction lies in, the SDL call the main thread was in
// (InSdl) where the crash is on that thread, the signal and the address.
// SDL itself, or a library under it, can crash where the program can
// guard nothing (SDL2 2.26 does in its Wayland keymap handling); the line
// is then the one word the user gets of it.
void keepFatalSignalsFatal();

// While one lives, the main thread is inside the SDL call of this name
// (a string that lives for good), for the line of a crash.
class InSdl {
public:
    explicit InSdl(const char* call);
    ~InSdl();
    InSdl(const InSdl&) = delete;
    InSdl& operator=(const InSdl&) = delete;

private:
    const char* outer;
};

// Gives the crash signals that have the program's handler their default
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

#endif
