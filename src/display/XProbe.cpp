// SPDX-License-Identifier: MIT
#include "XProbe.h"

#include "process/Fatal.h"

#include "VideoDriver.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/resource.h>

#ifdef ZEMBROLT_WITH_X11
#include <X11/Xlib.h>

#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// What the X library says of a server that has as many clients as it
// takes, and what to do.
const char* const clientLimit = "Maximum number of clients reached";
const char* const clientLimitAdvice =
    "close some of its programs, or start it with a higher -maxclients";

// Under a very low limit on open files (ulimit -n), its value: SDL's
// connections to the X server are files too. Empty otherwise.
std::string descriptorLimit()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= 64)
        return "";
    return "; this process may have only " + std::to_string(limit.rlim_cur) +
           " files open (ulimit -n)";
}

}

std::string sdlMissedTheServer(const std::string& sdlSaid, const std::string& xlibSaid)
{
    const char* name = std::getenv("DISPLAY");
    // The program's own connection took one of the last places.
    if (xlibSaid.find(clientLimit) != std::string::npos)
        return std::string("the X server ") + (name ? name : "") + " refused SDL's connection (" +
               clientLimit + "); " + clientLimitAdvice;
    return std::string("the X server ") + (name ? name : "") +
           " answers, but SDL could not open a window there (" + sdlSaid + ")" +
           descriptorLimit();
}

bool namesNoScreen(const char* display)
{
    const char* colon = std::strrchr(display, ':');
    const char* dot = colon ? std::strchr(colon, '.') : nullptr;
    if (dot == nullptr)
        return false;
    const char* digits = dot + 1;
    const size_t length = std::strlen(digits);
    if (length == 0 || length > 3 || std::strspn(digits, "0123456789") != length)
        return true;
    return std::atoi(digits) > 255;
}

#ifdef ZEMBROLT_WITH_X11

namespace {

// The probe's connection, held idle while SDL opens the window.
Display* held = nullptr;

// Connects to the server and tells what came of it.
XProbe probeXServer(const char* name)
{
    XProbe probe;
    // What the X library prints while it connects goes into a pipe, and
    // standard error comes back before anything else can be printed.
    int words[2] = {-1, -1};
    const int saved = dup(2);
    if (saved >= 0 && pipe2(words, O_CLOEXEC | O_NONBLOCK) == 0) {
        // A server that never answers ends the program from here: its line
        // goes where standard error is.
        writeLinesTo(saved);
        dup2(words[1], 2);
    }
    errno = 0;
    Display* display = XOpenDisplay(name);
    probe.failure = display ? 0 : errno;
    if (saved >= 0) {
        dup2(saved, 2);
        writeLinesTo(-1);
        close(saved);
    }
    if (words[1] >= 0)
        close(words[1]);
    if (words[0] >= 0) {
        char chunk[512];
        for (ssize_t got; (got = read(words[0], chunk, sizeof chunk)) > 0;)
            probe.refusal.append(chunk, size_t(got));
        close(words[0]);
    }
    // One line: its lines joined, without their ends.
    std::string joined;
    for (char c : probe.refusal) {
        if (c == '\n' || c == '\r') {
            if (!joined.empty() && joined.back() != ' ')
                joined += ' ';
        } else {
            joined += c;
        }
    }
    while (!joined.empty() && joined.back() == ' ')
        joined.pop_back();
    probe.refusal = joined;
    if (display == nullptr)
        return probe;
    probe.reached = true;
    probe.refusal.clear();
    int opcode, event, error;
    probe.rendersDirectly = XQueryExtension(display, "DRI3", &opcode, &event, &error) ||
                            XQueryExtension(display, "DRI2", &opcode, &event, &error);
    closeXProbe();
    // Held for the watch while SDL opens the window, unless a very low
    // limit on open files leaves SDL too few for its own connections.
    if (!descriptorLimit().empty()) {
        XCloseDisplay(display);
        return probe;
    }
    held = display;
    probe.connection = ConnectionNumber(display);
    return probe;
}

}

void closeXProbe()
{
    if (held)
        XCloseDisplay(held);
    held = nullptr;
}

#else

void closeXProbe() {}

#endif

bool xDisplayWillDo(bool sdlChooses, XProbe& server, std::string& why)
{
    server = XProbe();
    const char* name = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || *name == '\0' ||
        !(asksFor("x11") || (sdlChooses && (wayland == nullptr || *wayland == '\0'))))
        return true;
    if (namesNoScreen(name)) {
        why = std::string("DISPLAY ") + name +
              " names no screen (a screen number is 0 to 255, and most X servers have only "
              "screen 0, as in \":0\" or \":0.0\")";
        return false;
    }
#ifdef ZEMBROLT_WITH_X11
    server = probeXServer(name);
    server.tried = true;
    if (!server.reached && !server.refusal.empty()) {
        // The server's own words say which: its client limit, or the cookie.
        bool full = server.refusal.find(clientLimit) != std::string::npos;
        why = std::string("the X server ") + name + " refused the connection (" + server.refusal +
              "); " +
              (full ? clientLimitAdvice
                    : "check that XAUTHORITY names its cookie (su and sudo leave it behind)");
        return false;
    }
    if (!server.reached && (server.failure == EMFILE || server.failure == ENFILE)) {
        why = std::string("cannot connect to the X server ") + name + ": " +
              std::strerror(server.failure) + descriptorLimit();
        return false;
    }
#endif
    return true;
}
