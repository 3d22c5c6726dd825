// SPDX-License-Identifier: MIT
#include "XWatches.h"

#include "XFailures.h"

#include "process/Fatal.h"
#include "process/ConnectionSignal.h"
#include "process/Printable.h"

void watchXServerDuringSetUp(int descriptor, const char* name)
{
    char line[512];
    lostXServerLine(line, sizeof line, name);
    endWhenConnectionCloses(descriptor, line);
}

#ifdef ZEMBROLT_WITH_X11

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The watching connection's socket, and the lines to end with.
int watched = -1;
int sdlConnection = -1;
char destroyedLine[512];
char lostLine[512];
// What has come of the event being read: X events are 32 bytes each.
unsigned char event[32];
size_t eventBytes = 0;
// Set as the program ends, before SDL_Quit destroys the window itself.
volatile std::sig_atomic_t stopped = 0;

// Reads what has come on the watching connection without Xlib (this runs
// in a signal handler, and nothing else reads that connection once the
// watch is set up): every byte is an event, since the program makes no
// request on it. The connection closing is the main connection's to
// report.
// Whether the X server goes down with the window: it has closed SDL's
// connection, or closes the watching one soon after. An X server that
// ends normally closes each client's connection before it destroys that
// client's windows, so SDL's is closed by the time the watch reads the
// DestroyNotify. Xwayland whose compositor goes first sees the
// compositor's window manager go, which destroys the frames it made and
// the windows in them, and ends a moment later. A window that another
// program destroys leaves both connections open.
bool serverWentDown()
{
    pollfd ends[2] = {{sdlConnection, POLLRDHUP, 0}, {watched, POLLRDHUP, 0}};
    for (int wait : {0, 2000}) {
        int polled;
        while ((polled = poll(ends, 2, wait)) < 0 && errno == EINTR) {
        }
        for (const pollfd& end : ends)
            if (polled > 0 && (end.revents & (POLLRDHUP | POLLHUP | POLLERR)))
                return true;
        // Only the end of the watching connection is waited for: events
        // on it, or SDL's traffic, are no answer.
        ends[0].fd = -1;
        ends[1].events = POLLRDHUP;
    }
    return false;
}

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
            die(serverWentDown() ? lostLine : destroyedLine, Ending::atOnce);
    }
    errno = saved;
}

extern "C" void stopWatching()
{
    stopped = 1;
    stopSignallingWhenReadable(watched);
}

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
                  printable(DisplayString(display)).c_str());
    lostXServerLine(lostLine, sizeof lostLine, DisplayString(display));
    sdlConnection = ConnectionNumber(info.info.x11.display);
    // Events that Xlib has read already; from here on, the handler reads
    // them.
    while (XPending(display) > 0) {
        XEvent early;
        XNextEvent(display, &early);
        if (early.type == DestroyNotify)
            die(serverWentDown() ? lostLine : destroyedLine, Ending::atOnce);
    }
    watched = ConnectionNumber(display);
    // Run at exit before SDL_Quit, which main registered first.
    std::atexit(stopWatching);
    signalWhenReadable(watched, onWatchedIo);
}

#else

void watchXWindow(const char*) {}

#endif
