// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_WAYLAND_RUNTIME_NOTE_H
#define ZEMBROLT_WAYLAND_RUNTIME_NOTE_H

#include <string>

// What a user would see without it: run with XDG_RUNTIME_DIR unset (after
// su -, in a chroot or a container) on sdl12-compat, the terminal shows
//   error: XDG_RUNTIME_DIR is invalid or not set in the environment.
// above the program's one line when no display is found, or alone while
// the window opens through X and all is well. SDL's Wayland driver, tried
// while SDL chooses, has libwayland print it before SDL moves on to the
// next driver. Where SDL chooses (sdlChooses), that note is dropped;
// libwayland's other messages pass. Call before SDL_Init.
// Cases/SetupWithoutADisplay.EndsWithTheLineThatSaysSo/RuntimeFolderUnset holds it.
void quietWaylandRuntimeNote(bool sdlChooses);

// Under a low limit on open files, libwayland reports a descriptor it
// could not make (a buffer's pool, with "Too many open files") and SDL
// goes on with a window that shows nothing. That report ends the program
// with line (a whole line) instead. Mesa's EGL, which SDL 3 tries first,
// is kept from writing its own five lines about the devices it could not
// open for want of descriptors (unstable's Mesa 26 did) where the user has
// not set its logging. Call before SDL_Init.
void endOnTooFewDescriptors(const std::string& line);

#endif
