// SPDX-License-Identifier: MIT
#include "XConnection.h"

#include "process/Fatal.h"
#include "process/Signals.h"

#ifdef ZEMBROLT_WITH_X11

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The watching connection, its socket, and the line to end with.
Display* watcher = nullptr;
int watched = -1;
char destroyedLine[512];
// What has come of the event being read: X events are 32 bytes each.
unsigned char event[32];
size_t eventBytes = 0;
// Set as the program ends, before SDL_Quit destroys the window itself.
volatile std::sig_atomic_t stopped = 0;

// The idle connection watched while the window is made, and its line.
int setUpWatched = -1;
char lostLine[512];

// Nothing comes on that connection but its end.
extern "C" void onSetUpIo(int)
{
    if (setUpWatched < 0)
        return;
    const int saved = errno;
    char byte;
    ssize_t got = recv(setUpWatched, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        die(lostLine, Ending::atOnce);
    errno = saved;
}

// Reads what has come on the watching connection without Xlib (this runs
// in a signal handler, and nothing else reads that connection once the
// watch is set up): every byte is an event, since the program makes no
// request on it. The connection closing is the main connection's to
// report.
extern "C" void onWatchedIo(int)
{
    if (stopped)
        return;
    const int saved = errno;
    for (;;) {
        ssize_t got = recv(watched, event + eventBytes, sizeof event - eventBytes, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            stopSignallingWhenReadable(watched);
            break;
        }
        if (got < 0)
            break;
        eventBytes += size_t(got);
        if (eventBytes < sizeof event)
            continue;
        eventBytes = 0;
        // The top bit only says that another client sent the event.
        if ((event[0] & 0x7f) == DestroyNotify)
            die(destroyedLine, Ending::atOnce);
    }
    errno = saved;
}

extern "C" void stopWatching()
{
    stopped = 1;
    stopSignallingWhenReadable(watched);
}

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
                  DisplayString(display), request, what,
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

void watchXServerDuringSetUp(int descriptor, const char* name)
{
    std::snprintf(lostLine, sizeof lostLine, "zembrolt: lost the connection to the X server %s\n",
                  name);
    setUpWatched = descriptor;
    signalWhenReadable(setUpWatched, onSetUpIo);
}

void stopWatchingXServer()
{
    if (setUpWatched >= 0)
        stopSignallingWhenReadable(setUpWatched);
    setUpWatched = -1;
}

void watchXWindow(const char* driver)
{
    if (std::strcmp(driver, "x11") != 0 || watched >= 0)
        return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11)
        return;
    // The same server, by the name that SDL's connection has.
    Display* display = XOpenDisplay(DisplayString(info.info.x11.display));
    if (display == nullptr)
        return;
    // Classic SDL draws in a child of the window that the window manager
    // sees; either going means the end.
    XSelectInput(display, info.info.x11.window, StructureNotifyMask);
    if (info.info.x11.wmwindow != 0 && info.info.x11.wmwindow != info.info.x11.window)
        XSelectInput(display, info.info.x11.wmwindow, StructureNotifyMask);
    XSync(display, False);
    std::snprintf(destroyedLine, sizeof destroyedLine,
                  "zembrolt: the window on the X server %s was destroyed by another program\n",
                  DisplayString(display));
    // Events that Xlib has read already; from here on, the handler reads
    // them.
    while (XPending(display) > 0) {
        XEvent early;
        XNextEvent(display, &early);
        if (early.type == DestroyNotify)
            die(destroyedLine, Ending::atOnce);
    }
    watcher = display;
    watched = ConnectionNumber(display);
    // Run at exit before SDL_Quit, which main registered first.
    std::atexit(stopWatching);
    signalWhenReadable(watched, onWatchedIo);
}

#else

void catchXFailures() {}
void keepCatchingXFailures() {}
void watchXWindow(const char*) {}
void watchXServerDuringSetUp(int, const char*) {}
void stopWatchingXServer() {}

#endif
