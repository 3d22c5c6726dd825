// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_X_FAILURES_H
#define ZEMBROLT_X_FAILURES_H

#include <cstddef>

// A lost or broken X connection ends the program at once, with one line.
//
// The X library's own handlers print several lines and call exit(), which
// runs SDL_Quit from atexit; sdl12-compat's SDL2 then waits for an answer
// from the server that is gone, spinning at full speed for ever. The
// program's handlers say what happened in one line naming the display and
// end the process with status 1 at once (_exit): the server has dropped
// the window with the connection, and there is nothing left to shut down.
//
// Call catchXFailures before SDL_Init, so that both SDLs keep the handlers
// as the ones to pass on to for errors they do not expect themselves, and
// keepCatchingXFailures once the window is open, in case SDL has put in an
// I/O error handler of its own. Without the X library, both do nothing.
void catchXFailures();
void keepCatchingXFailures();

// The line for a lost connection to the X server of this name, written
// into line (of size bytes) ahead of time where it is to be used from a
// signal handler.
void lostXServerLine(char* line, std::size_t size, const char* name);

#endif
