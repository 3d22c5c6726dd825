// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_X_PROBE_H
#define ZEMBROLT_X_PROBE_H

// One connection to the X server that SDL is about to use, made first by
// the program: whether the server takes clients, what it says when it
// refuses one, and whether it renders directly for them.
//
// A server that answers and refuses (a cookie that XAUTHORITY does not
// hold, after su or sudo; a server at its client limit) makes the X
// library print its reason on standard error, for every connection SDL
// tries, and SDL then falls back to a driver that shows nothing: the user
// would read several lines and a wrong "no display". The program asks
// once itself, with the library's words taken off standard error.

#include <string>

struct XProbe {
    bool reached = false;          // the server took the connection
    std::string refusal;           // what it said when it did not
    bool rendersDirectly = false;  // it has DRI2 or DRI3, where reached
};

// Connects to display and tells. Without the X library, reaches nothing
// and says nothing.
XProbe probeXServer(const char* display);

#endif
