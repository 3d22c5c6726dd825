// SPDX-License-Identifier: MIT
#include "DisplayGuard.h"

#include "Presentation.h"
#include "SdlImplementation.h"
#include "VideoDriver.h"
#include "WaylandRuntimeNote.h"
#include "WaylandQuery.h"
#include "WaylandWatch.h"
#include "XFailures.h"
#include "XProbe.h"
#include "XWatches.h"

#include "process/ConnectionSignal.h"
#include "process/CrashSignals.h"
#include "process/Fatal.h"
#include "process/QuietOutput.h"
#include "process/SetUpWatch.h"

#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

const char* const startFailed = "cannot start SDL video";

const char* const noDisplayAdvice =
    "; run it from a desktop, set DISPLAY, or choose a driver with SDL_VIDEODRIVER";

// The line for a display that never answers while SDL opens the window,
// made before the watch begins, since the watch ends the program from a
// signal handler. It names the compositor where Wayland alone is asked
// for, though DISPLAY is set (as GNOME sets both).
std::string silentDisplayLine()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool waylandAlone = asksFor("wayland") && !asksFor("x11");
    std::string which = x && *x && !waylandAlone ? std::string("the X server ") + x
                        : wayland && *wayland ? std::string("the Wayland compositor ") + wayland
                        : waylandAlone        ? std::string("the Wayland compositor wayland-0")
                                              : std::string("the display");
    return failureLine(startFailed,
                       which + " does not answer (nothing came back for {waited} s); check "
                               "that it runs, or choose another display");
}

// Below this limit on open files (the standard streams among them), SDL
// has never opened a window on a Wayland compositor: sdl12-compat on SDL2
// did with 7 on sway, and with 10 on weston with libdecor's cairo plugin.
// With 5 it fell back to a driver that shows nothing, and classic SDL's
// text drivers ended the program from inside SDL_Init.
const rlim_t fewestForWayland = 7;
// Under this one, libwayland's report of too few descriptors ends it.
const rlim_t lowForWayland = 64;

// The soft limit on open files (ulimit -n) where it is below fewest.
bool fewerFilesThan(rlim_t fewest, rlim_t& limit)
{
    rlimit files {};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= fewest)
        return false;
    limit = files.rlim_cur;
    return true;
}

// Writes what a library said, held back for a moment, to standard error.
void writeOut(const std::string& words)
{
    for (size_t at = 0; at < words.size();) {
        ssize_t written = write(2, words.data() + at, words.size() - at);
        if (written <= 0)
            break;
        at += size_t(written);
    }
}

// The widest colour channel of a pixel format, in bits.
int widestChannel(const SDL_PixelFormat* format)
{
    int widest = 0;
    for (Uint32 mask : {format->Rmask, format->Gmask, format->Bmask})
        widest = __builtin_popcount(mask) > widest ? __builtin_popcount(mask) : widest;
    return widest;
}

}

void DisplayGuard::open()
{
    catchXFailures();
    const bool sdlChoosesTheDriver = !asksForAnyDriver();
    // From here on, a display that does not answer ends the program: the
    // compositor's query and the X server's probe wait on it as SDL does.
    static const std::string silent = silentDisplayLine();
    watchDisplaySetUp(silent.c_str());
    // Where SDL will draw through Wayland, what the compositor offers.
    compositor = askCompositor(sdlChoosesTheDriver, asksFor("wayland"));
    const std::string name = compositor.name;
    if (!compositor.handedOverFault.empty())
        failed(startFailed, compositor.handedOverFault +
                                "; check WAYLAND_SOCKET, or choose another display");
    if (compositor.failure == EACCES)
        failed(startFailed, "this user may not connect to the Wayland compositor " + name +
                                " (Permission denied); run it as the desktop's user, or choose "
                                "another display");
    // A compositor that WAYLAND_DISPLAY names, and that is not there: its
    // own line, not libwayland's, nor "no display" (the session's default
    // socket, missing, is that).
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    if (waylandDisplay && *waylandDisplay) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        const std::string where = name[0] == '/' || !runtime ? std::string()
                                                             : std::string(" in ") + runtime;
        const std::string check = "; check that the compositor runs and what WAYLAND_DISPLAY "
                                  "names, or choose another display";
        if (compositor.failure == ENAMETOOLONG)
            failed(startFailed, "WAYLAND_DISPLAY names " + name +
                                    ", whose socket's path" + where +
                                    " is longer than a socket's may be (107 bytes); check "
                                    "WAYLAND_DISPLAY, or choose another display");
        if (compositor.failure == ENOENT)
            failed(startFailed,
                   "WAYLAND_DISPLAY names " + name + ", but there is no such socket" + where + check);
        if (compositor.failure == ECONNREFUSED)
            failed(startFailed, "WAYLAND_DISPLAY names " + name +
                                    ", whose socket no compositor listens on (Connection "
                                    "refused)" + check);
    }
    if (compositor.answer == WaylandQuery::Answer::notWayland)
        failed(startFailed, "WAYLAND_DISPLAY names " + name +
                                ", which does not answer as a Wayland compositor (it closed the "
                                "connection, or answered in another protocol); check "
                                "WAYLAND_DISPLAY, or choose another display");
    if (compositor.answer == WaylandQuery::Answer::offers && !compositor.desktopWindows)
        failed(startFailed, "the Wayland compositor " + name +
                                " offers no desktop windows (no xdg-shell, as with a kiosk's "
                                "fullscreen shell); run it on a desktop, or choose another "
                                "display");
    if (compositor.answer == WaylandQuery::Answer::offers && !compositor.seat)
        failed(startFailed,
               "the Wayland compositor " + name +
                   " offers no seat, so no key could start the fall; run it on a desktop, or "
                   "choose another display");
    rlim_t files = 0;
    std::string tooFew;
    if (compositor.answer == WaylandQuery::Answer::offers &&
        fewerFilesThan(lowForWayland, files)) {
        tooFew = "this process may have only " + std::to_string(files) +
                 " files open (ulimit -n), too few for a window on the Wayland compositor " +
                 name + "; raise the limit";
        if (files < fewestForWayland) {
            if (classicOnWayland())
                failed(startFailed, classicOnWaylandLine());
            failed(startFailed, tooFew);
        }
        endOnTooFewDescriptors(failureLine(startFailed, tooFew));
    }
    XProbe server;
    std::string why;
    if (!xDisplayWillDo(sdlChoosesTheDriver, server, why))
        failed(startFailed, why);
    choosePresentation(server.tried ? &server : nullptr,
                       compositor.answer == WaylandQuery::Answer::offers);
    // One connection is watched while SDL makes the window: the X server's,
    // or else the compositor's.
    if (server.connection >= 0)
        watchXServerDuringSetUp(server.connection, std::getenv("DISPLAY"));
    else if (compositor.connection >= 0)
        watchCompositorDuringSetUp(compositor.connection, name);
    quietWaylandRuntimeNote(sdlChoosesTheDriver);
    // Until a driver that shows a window is known.
    QuietOutput quiet(sdlChoosesTheDriver);
    // What the X library says while SDL connects, for a server that takes
    // the program's connection and refuses SDL's.
    HeldErrors xlibWords(server.reached);
    int started;
    {
        InSdl inSdl("SDL_Init");
        started = SDL_Init(SDL_INIT_VIDEO);
    }
    if (started != 0) {
        quiet.restore();
        const std::string xlibSaid = xlibWords.release();
        // The program's own connection got through where SDL's did not
        // (too few descriptors left, its client limit reached): there is
        // a display.
        if (server.reached)
            failed(startFailed, sdlMissedTheServer("SDL: " + sdlError(), xlibSaid));
        writeOut(xlibSaid);
        if (classicOnWayland())
            failed(startFailed, classicOnWaylandLine());
        if (!tooFew.empty())
            failed(startFailed, tooFew);
        // Left to choose, SDL on SDL3 falls back to no driver at all rather
        // than to one that shows no window: the same case, so the same line,
        // with SDL's own words kept.
        if (sdlChoosesTheDriver)
            failed(startFailed, "no display was found (SDL: " + sdlError() +
                                    ")" + noDisplayAdvice);
        failed(startFailed, sdlError());
    }
    named = SDL_VideoDriverName(driver, sizeof driver) != nullptr;
    if (named && showsNoWindow(driver) && !asksFor(driver)) {
        // Shut SDL down first: the terminal drivers hold the terminal, and
        // the line would land on a screen that their shutdown then clears.
        std::string fellBackTo = std::string("SDL fell back to its \"") + driver + "\" driver";
        SDL_Quit();
        quiet.restore();
        const std::string xlibSaid = xlibWords.release();
        if (server.reached)
            failed(startFailed, sdlMissedTheServer(fellBackTo, xlibSaid));
        writeOut(xlibSaid);
        if (classicOnWayland())
            failed(startFailed, classicOnWaylandLine());
        if (!tooFew.empty())
            failed(startFailed, tooFew);
        failed(startFailed, std::string("no display was found, and SDL's \"") + driver +
                                "\" driver shows no window" + noDisplayAdvice);
    }
    quiet.restore();
    writeOut(xlibWords.release());
    // On the console, SDL's own handler for the crash signals restores it.
    if (named && drawsOnTheConsole(driver)) {
        leaveFatalSignalsToSdl();
        SDL_Init(0);
    }
}

bool DisplayGuard::classicOnWayland() const
{
    return compositor.answer == WaylandQuery::Answer::offers && !loadedSdl12Compat();
}

std::string DisplayGuard::classicOnWaylandLine() const
{
    return "no display was found: classic SDL 1.2 has no Wayland driver, and the Wayland "
           "compositor " +
           compositor.name +
           " has no X server beside it (DISPLAY is unset); start Xwayland, or run it with "
           "sdl12-compat";
}

void DisplayGuard::watch(const SDL_Surface* screen)
{
    // Classic SDL takes a 30-bit X screen's 10-bit channels as they are, and
    // its conversions, which hold 8 bits a channel, then draw every pixel
    // black.
    const int channelBits = widestChannel(screen->format);
    if (channelBits > 8)
        failed("cannot draw on this display",
               "its colours have " + std::to_string(channelBits) +
                   " bits a channel (a 30-bit screen), which classic SDL 1.2 draws black; run it "
                   "on a 24-bit screen, or with sdl12-compat");
    doneWithDisplaySetUp();
    keepCatchingXFailures();
    stopWatchingConnection();
    closeXProbe();
    closeWaylandQuery(compositor);
    if (named) {
        watchXWindow(driver);
        watchWaylandCompositor(driver);
    }
}
