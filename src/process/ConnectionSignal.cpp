// SPDX-License-Identifier: MIT
#include "ConnectionSignal.h"

#include "Fatal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The idle connection and the line to end with.
volatile std::sig_atomic_t idle = -1;
char closedLine[640];

extern "C" void onIdleIo(int)
{
    const int saved = errno;
    endIfWatchedConnectionClosed();
    errno = saved;
}

}

bool signalWhenReadable(int descriptor, void (*handler)(int))
{
    struct sigaction io {};
    io.sa_handler = handler;
    sigemptyset(&io.sa_mask);
    io.sa_flags = SA_RESTART;
    sigaction(SIGIO, &io, nullptr);
    // Started with SIGIO blocked, the program would never hear of a
    // connection's end.
    sigset_t ioOnly;
    sigemptyset(&ioOnly);
    sigaddset(&ioOnly, SIGIO);
    pthread_sigmask(SIG_UNBLOCK, &ioOnly, nullptr);
    if (fcntl(descriptor, F_SETOWN, getpid()) != 0 ||
        fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_ASYNC) != 0)
        return false;
    handler(SIGIO);
    return true;
}

void stopSignallingWhenReadable(int descriptor)
{
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_ASYNC);
}

void endWhenConnectionCloses(int descriptor, const char* line)
{
    std::snprintf(closedLine, sizeof closedLine, "%s", line);
    idle = descriptor;
    // The handler looks at once too, for a connection gone already.
    signalWhenReadable(descriptor, onIdleIo);
}

void endIfWatchedConnectionClosed()
{
    if (idle < 0)
        return;
    char byte;
    ssize_t got = recv(idle, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        die(closedLine, Ending::atOnce);
}

void stopWatchingConnection()
{
    if (idle >= 0)
        stopSignallingWhenReadable(idle);
    idle = -1;
}
