// SPDX-License-Identifier: MIT
#include "StandardStreams.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

void openStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open gives the lowest free number, which is fd itself; should it
        // not, nothing better can be done than to go on without it.
        int opened = open("/dev/null", O_RDWR);
        if (opened > 2)
            close(opened);
    }
}
