// SPDX-License-Identifier: MIT
#include "XFailures.h"

#include "process/Fatal.h"
#include "process/Printable.h"

#include <cstdio>

void lostXServerLine(char* line, std::size_t size, const char* name)
{
    std::snprintf(line, size, "zembrolt: lost the connection to the X server %s\n",
                  printable(name ? name : "").c_str());
}

#ifdef ZEMBROLT_WITH_X11

#include <X11/Xlib.h>

namespace {

int onIoError(Display* display)
{
    char text[512];
    lostXServerLine(text, sizeof text, display ? DisplayString(display) : "");
    // Called with the X library's lock held: no more X calls than the
    // text needs, and out at once.
    die(text, Ending::atOnce);
}

int onError(Display* display, XErrorEvent* error)
{
    char what[256] = "";
    XGetErrorText(display, error->error_code, what, sizeof what);
    // The request by its name in the X library's error database (as
    // "X_CreateWindow"), or by its number where the database has none.
    char number[16], request[128] = "";
    std::snprintf(number, sizeof number, "%u", unsigned(error->request_code));
    XGetErrorDatabaseText(display, "XRequest", number, number, request, sizeof request);
    // Only a window or a drawable that is gone can mean that another
    // program closed it.
    const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
    char text[640];
    std::snprintf(text, sizeof text, "zembrolt: the X server %s refused a request (%s): %s%s\n",
                  printable(DisplayString(display)).c_str(), request, what,
                  gone ? "; the window may have been closed by another program" : "");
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
