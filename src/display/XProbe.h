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
    bool tried = false;            // SDL will draw through X
    bool reached = false;          // the server took the connection
    std::string refusal;           // what it said when it did not
    bool rendersDirectly = false;  // it has DRI2 or DRI3, where reached
    int failure = 0;               // errno of a connection that failed
    int connection = -1;           // its descriptor, where held open until closeXProbe
};

// Closes the connection that the probe holds open.
void closeXProbe();

// Whether the X display that SDL will use, if any, will do: false with why
// set for a DISPLAY that names no screen (below) or a server that refuses
// the program. Connects to it when SDL will draw through X (asked for, or
// left to choose with DISPLAY set and no Wayland compositor named), and
// fills in server. sdlChooses: no driver is asked for, SDL chooses one.
// Without the X library, tries nothing.
bool xDisplayWillDo(bool sdlChooses, XProbe& server, std::string& why);

// Why SDL found no window on an X server that the program's own
// connection reached (not "no display", which there is), with what SDL
// said or did in brackets; where the X library said meanwhile (xlibSaid)
// that the server refused SDL's connections at its client limit, that.
std::string sdlMissedTheServer(const std::string& sdlSaid, const std::string& xlibSaid);

// Whether an X display name ([host]:number[.screen]) names a screen that no
// X server can have: a screen part that is not a number from 0 to 255 (the
// protocol counts screens in a byte). The X library takes ":0.-1", or a
// number past 2^63, as it stands, and classic SDL then crashes.
bool namesNoScreen(const char* display);

#endif
