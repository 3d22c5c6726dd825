// SPDX-License-Identifier: MIT
#include "QuietOutput.h"

#include "Fatal.h"

#include <cstdlib>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

// Keeps a duplicate of descriptor 1 in saved while /dev/null takes its place, until restore copies
// it back.
QuietOutput::QuietOutput(bool quiet) : saved(quiet ? dup(1) : -1)
{
    if (saved < 0)
        return;
    int none = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (none >= 0) {
        dup2(none, 1);
        close(none);
    }
}

void QuietOutput::restore()
{
    if (saved >= 0) {
        dup2(saved, 1);
        close(saved);
        // The destructor's later call then does nothing.
        saved = -1;
    }
}

namespace {

// The one that holds standard error now: a library that ends the process
// meanwhile (ncurses, for classic SDL's text driver) still has its words
// written out.
HeldErrors* holding = nullptr;

extern "C" void writeOutHeldErrors()
{
    if (holding == nullptr)
        return;
    const std::string words = holding->release();
    for (size_t at = 0; at < words.size();) {
        ssize_t written = write(2, words.data() + at, words.size() - at);
        if (written <= 0)
            break;
        at += size_t(written);
    }
}

}

HeldErrors::HeldErrors(bool hold)
{
    if (!hold)
        return;
    static const bool atExit = std::atexit(writeOutHeldErrors) == 0;
    (void)atExit;
    // A file in memory, which never fills as a pipe would.
    kept = memfd_create("zembrolt-errors", MFD_CLOEXEC);
    saved = kept >= 0 ? dup(2) : -1;
    if (saved < 0) {
        if (kept >= 0)
            close(kept);
        kept = -1;
        return;
    }
    fcntl(saved, F_SETFD, FD_CLOEXEC);
    writeLinesTo(saved);
    dup2(kept, 2);
    holding = this;
}

std::string HeldErrors::release()
{
    std::string words;
    if (saved < 0)
        return words;
    holding = nullptr;
    dup2(saved, 2);
    writeLinesTo(-1);
    close(saved);
    saved = -1;
    char chunk[4096];
    for (off_t at = 0;;) {
        ssize_t got = pread(kept, chunk, sizeof chunk, at);
        if (got <= 0)
            break;
        words.append(chunk, size_t(got));
        at += got;
    }
    close(kept);
    kept = -1;
    return words;
}
