// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_X_CONNECTION_H
#define ZEMBROLT_X_CONNECTION_H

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

#endif
