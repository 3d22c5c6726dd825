// SPDX-License-Identifier: MIT
#include "XProbe.h"

#include "process/Fatal.h"

#ifdef ZEMBROLT_WITH_X11

#include <X11/Xlib.h>

#include <fcntl.h>
#include <unistd.h>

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
    Display* display = XOpenDisplay(name);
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
    XCloseDisplay(display);
    return probe;
}

#else

XProbe probeXServer(const char*)
{
    return XProbe();
}

#endif
