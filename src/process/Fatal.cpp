// SPDX-License-Identifier: MIT
#include "Fatal.h"

#include "Printable.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <signal.h>
#include <unistd.h>

namespace {

// Standard error, or where it is while a library's words are taken off it.
volatile int lineDescriptor = -1;

// Writes the bytes to standard error, all of them unless it fails. A pipe
// whose reader has gone gives an error here, never SIGPIPE, so that the
// program's exit status stays its own. Safe in a signal handler.
void writeErrorLine(const char* text, size_t length)
{
    const int saved = errno;
    // Blocked, SIGPIPE stays pending and never ends the process: the
    // write fails with EPIPE instead.
    sigset_t pipe, before;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigprocmask(SIG_BLOCK, &pipe, &before);
    while (length > 0) {
        ssize_t written = write(lineDescriptor >= 0 ? lineDescriptor : 2, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        text += written;
        length -= size_t(written);
    }
    // A SIGPIPE of this write is discarded before the mask goes back.
    sigset_t pending;
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) &&
        !sigismember(&before, SIGPIPE)) {
        struct timespec now {};
        siginfo_t info;
        sigtimedwait(&pipe, &info, &now);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = saved;
}
}

void writeLinesTo(int descriptor)
{
    lineDescriptor = descriptor;
}

std::string failureLine(const std::string& what, const std::string& why)
{
    return "zembrolt: " + printable(what) + ": " + printable(why) + "\n";
}

void failed(const std::string& what, const std::string& why)
{
    die(failureLine(what, why).c_str());
}

void die(const char* line, Ending ending)
{
    // One line, however many failures come at once: a signal handler that
    // gives up while the main thread is giving up ends it without its own.
    static volatile std::sig_atomic_t dying = 0;
    if (dying)
        _exit(1);
    dying = 1;
    writeErrorLine(line, std::strlen(line));
    if (ending == Ending::atOnce)
        _exit(1);
    std::exit(1);
}
