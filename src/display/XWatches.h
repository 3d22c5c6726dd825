// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_X_WATCHES_H
#define ZEMBROLT_X_WATCHES_H

// A window destroyed by another program ends the program too, with one
// line. SDL2 stops drawing into a window that it has been told is hidden,
// so the requests that would fail on the destroyed window may never be
// made, and the program would run on unseen for good. Once the window is
// open, the program holds a second, idle connection to the same server
// that asks only for the window's structure events, with SIGIO on it; its
// handler reads the events as they come and ends the program when one
// says the window is destroyed. Does nothing where SDL draws through
// anything but X.
void watchXWindow(const char* driver);

// The X server lost while SDL opens the window ends the program as well,
// with the same line as a lost connection. SDL's GL stack talks to the
// server through XCB, which calls no handler of the program's: on a
// connection that has gone, Mesa's GLX dereferences the empty reply and
// crashes (sdl12-compat tries an OpenGL renderer when its software one
// fails on the dead window). The program's own idle connection to the
// server, made before SDL's, is watched with SIGIO from there until the
// window is open: the server's end closes it at the same moment as SDL's,
// and the signal comes at SDL's next system call, before it gets that far.
// Give the idle connection's descriptor and the server's name; stop once
// the window is open (stopWatchingConnection).
void watchXServerDuringSetUp(int descriptor, const char* name);

#endif
