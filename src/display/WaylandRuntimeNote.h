// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_WAYLAND_RUNTIME_NOTE_H
#define ZEMBROLT_WAYLAND_RUNTIME_NOTE_H

// With XDG_RUNTIME_DIR unset (after su -, in a chroot or a container),
// SDL's Wayland driver, tried while SDL chooses, has libwayland print that
// the variable is unset before SDL moves on to the next driver: a stray
// line before the program's own, or before a window that opens through X.
// Where SDL chooses (sdlChooses), that note is dropped; libwayland's
// other messages pass. Call before SDL_Init.
void quietWaylandRuntimeNote(bool sdlChooses);

#endif
