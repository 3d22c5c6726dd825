// SPDX-License-Identifier: MIT
#include "XConnection.h"

#include "process/Fatal.h"

#ifdef ZEMBROLT_WITH_X11

#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

int onIoError(Display* display)
{
    char text[512];
    std::snprintf(text, sizeof text, "zembrolt: lost the connection to the X server %s\n",
                  display ? DisplayString(display) : "");
    // Called with the X library's lock held: no more X calls than the
    // text needs, and out at once.
    die(text, Ending::atOnce);
}

int onError(Display* display, XErrorEvent* error)
{
    char what[256] = "";
    XGetErrorText(display, error->error_code, what, sizeof what);
    char text[512];
    std::snprintf(text, sizeof text,
                  "zembrolt: the X server %s refused a request: %s; the window "
                  "may have been closed by another program\n",
                  DisplayString(display), what);
    die(text, Ending::atOnce);
}

}

void catchXFailures()
{
    XSetErrorHandler(onError);
    XSetIOErrorHandler(onIoError);
}

void keepCatchingXFailures()
{
    XSetIOErrorHandler(onIoError);
}

#else

void catchXFailures() {}
void keepCatchingXFailures() {}

#endif
