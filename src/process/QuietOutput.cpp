// SPDX-License-Identifier: MIT
#include "QuietOutput.h"

#include <fcntl.h>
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
