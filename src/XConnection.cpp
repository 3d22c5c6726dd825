// SPDX-License-Identifier: MIT
#include "XConnection.h"

#include "ErrorLine.h"

#ifdef ZEMBROLT_WITH_X11

#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

// Called with the X library's lock held: no more X calls than the error
// text needs, and out through _exit.
[[noreturn]] void endWith(const char* text)
{
    writeErrorLine(text, std::strlen(text));
    _exit(1);
}

// Xlib ends the program itself if this handler returns, so the line has to be written here. A null
// display gives an empty name.
int onIoError(Display* display)
{
    char text[512];
    std::snprintf(text, sizeof text, "zembrolt: lost the connection to the X server %s\n",
                  display ? DisplayString(display) : "");
    endWith(text);
}

// Xlib may report a refusal well after the call that caused it. The first one ends the program, as
// endWith never returns.
int onError(Display* display, XErrorEvent* error)
{
    char what[256] = "";
    XGetErrorText(display, error->error_code, what, sizeof what);
    char text[512];
    std::snprintf(text, sizeof text,
                  "zembrolt: the X server %s refused a request: %s; the window "
                  "may have been closed by another program\n",
                  DisplayString(display), what);
    endWith(text);
}

}

void catchXFailures()
{
    XSetErrorHandler(onError);
    XSetIOErrorHandler(onIoError);
}

void keepCatchingXFailures()
{
    // Xlib keeps one such handler per process, so a later setter replaces ours; onError is not set
    // again here.
    XSetIOErrorHandler(onIoError);
}

#else

void catchXFailures() {}
void keepCatchingXFailures() {}

#endif
