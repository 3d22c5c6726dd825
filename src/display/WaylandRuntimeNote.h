// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_WAYLAND_RUNTIME_NOTE_H
#define ZEMBROLT_WAYLAND_RUNTIME_NOTE_H

#include <string>

// With XDG_RUNTIME_DIR unset (after su -, in a chroot or a container),
// SDL's Wayland driver, tried while SDL chooses, has libwayland print that
// the variable is unset before SDL moves on to the next driver: a stray
// line before the program's own, or before a window that opens through X.
// Where SDL chooses (sdlChooses), that note is dropped; libwayland's
// other messages pass. Call before SDL_Init.
void quietWaylandRuntimeNote(bool sdlChooses);

// Under a low limit on open files, libwayland reports a descriptor it
// could not make (a buffer's pool, with "Too many open files") and SDL
// goes on with a window that shows nothing. That report ends the program
// with line (a whole line) instead. Call before SDL_Init.
void endOnTooFewDescriptors(const std::string& line);

#endif
