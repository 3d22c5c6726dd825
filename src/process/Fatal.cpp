// SPDX-License-Identifier: MIT
#include "Fatal.h"

#include "Printable.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace {

// Standard error, or where it is while a library's words are taken off it.
volatile std::sig_atomic_t lineDescriptor = -1;

// Taken by die(), in signal handlers too: the operations of a lock-free
// atomic are safe there.
static_assert(std::atomic<int>::is_always_lock_free, "die() needs lock-free atomics");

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
    // One pending already is not this write's: die() blocks every signal
    // before it writes, so the mask from before cannot tell.
    sigset_t pending;
    const bool pendingBefore = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE);
    while (length > 0) {
        ssize_t written = write(lineDescriptor >= 0 ? lineDescriptor : 2, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        text += written;
        length -= size_t(written);
    }
    // A SIGPIPE of this write is discarded before the mask goes back:
    // ignoring a pending signal discards it, and the action then comes
    // back as it was.
    if (!pendingBefore && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
        struct sigaction ignore {}, kept {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &kept);
        sigaction(SIGPIPE, &kept, nullptr);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = saved;
}
}

void writeLine(const char* line)
{
    writeErrorLine(line, std::strlen(line));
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
    // One line, however many failures come at once, on whichever threads:
    // the first caller writes it with every signal held off its thread, so
    // that no handler there gives up in the middle of the line; any other
    // waits until the line is out, then ends the process without its own.
    static std::atomic<int> dying {0};
    static std::atomic<int> written {0};
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    if (dying.exchange(1) != 0) {
        // 1 ms at a time: poll, unlike nanosleep, is safe in a handler.
        while (!written)
            poll(nullptr, 0, 1);
        _exit(1);
    }
    writeErrorLine(line, std::strlen(line));
    written = 1;
    if (ending == Ending::atOnce)
        _exit(1);
    // The exit handlers may wait on a display that is gone: a watch's
    // signal must still be able to end the process there.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    std::exit(1);
}
