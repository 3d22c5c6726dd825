// SPDX-License-Identifier: MIT
#include "SetUpWatch.h"

#include "Fatal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

namespace {

// The watch over the display's set-up: whether it is on, how many looks
// are running (on any thread: SIGALRM goes to whichever thread takes it),
// the line to end with, and the CPU time at the last look.
std::atomic<int> watching {0};
std::atomic<int> looking {0};
const char* silentLine = nullptr;
long long lastCpuNanoseconds = 0;
int stillLooks = 0;
// Looks every 5 s; two looks in a row without 1 ms of CPU time gained.
const unsigned lookSeconds = 5;
const int stillLooksToEnd = 2;
const long long gainedNanoseconds = 1000000;
// What SIGALRM was before the watch: its action, and whether this thread
// blocked it.
struct sigaction before {};
bool wasBlocked = false;

// When the watch began, on the monotonic clock, in seconds.
long long startSeconds = 0;

long long monotonicSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec;
}

// The line with "{waited}" written as the whole seconds since the watch
// began, as the signal handler can: no allocation, no stdio.
const char* withTheWait(const char* line)
{
    static char out[1024];
    static const char token[] = "{waited}";
    const char* at = std::strstr(line, token);
    if (at == nullptr || std::strlen(line) + 20 >= sizeof out)
        return line;
    size_t n = size_t(at - line);
    std::memcpy(out, line, n);
    char digits[20];
    int count = 0;
    for (long long waited = monotonicSeconds() - startSeconds; count == 0 || waited > 0;
         waited /= 10)
        digits[count++] = char('0' + waited % 10);
    while (count > 0)
        out[n++] = digits[--count];
    std::strcpy(out + n, at + sizeof token - 1);
    return out;
}

long long cpuNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return (long long)now.tv_sec * 1000000000 + now.tv_nsec;
}

extern "C" void lookAtSetUp(int, siginfo_t* info, void*)
{
    // A SIGALRM that the watch's alarm did not send (another process's
    // kill, a raise) is no look: a process's signal has a code of zero or
    // below, the alarm's the kernel's own.
    if (info != nullptr && info->si_code <= 0)
        return;
    const int saved = errno;
    ++looking;
    // A look that fires as the watch ends arms no further alarm: that one
    // would find the default action back, and end the program.
    if (watching) {
        const long long now = cpuNanoseconds();
        stillLooks = now - lastCpuNanoseconds < gainedNanoseconds ? stillLooks + 1 : 0;
        lastCpuNanoseconds = now;
        if (stillLooks >= stillLooksToEnd && silentLine != nullptr)
            die(withTheWait(silentLine), Ending::atOnce);
        alarm(lookSeconds);
    }
    --looking;
    errno = saved;
}

}

void watchDisplaySetUp(const char* line)
{
    silentLine = line;
    startSeconds = monotonicSeconds();
    lastCpuNanoseconds = cpuNanoseconds();
    stillLooks = 0;
    struct sigaction look {};
    look.sa_sigaction = lookAtSetUp;
    sigemptyset(&look.sa_mask);
    // SA_RESTART: a look that lands in a blocking call lets it go on. The
    // X library's connect (libxcb's) and libwayland's retry no EINTR, so
    // without it the first look breaks off a connection to a server whose
    // queue is full, or to a TCP display that never answers, and the X
    // library falls back or fails before the watch can call it silent.
    // Their polls and SDL's delays, which no flag restarts, retry EINTR.
    look.sa_flags = SA_RESTART | SA_SIGINFO;
    sigaction(SIGALRM, &look, &before);
    // Started with SIGALRM blocked, the watch would never look.
    sigset_t alarmOnly, mask;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarmOnly, &mask);
    wasBlocked = sigismember(&mask, SIGALRM) == 1;
    watching = 1;
    alarm(lookSeconds);
}

void doneWithDisplaySetUp()
{
    // No look from here on arms an alarm; one on another thread that is
    // past its check already is let finish before the last alarm is
    // cancelled.
    watching = 0;
    while (looking)
        sched_yield();
    alarm(0);
    // Ignoring SIGALRM discards one that fired before the cancel and is
    // still pending; only then does the action from before the watch
    // (the default, or ignored as the caller left it) come back, and the
    // caller's block.
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_IGN;
    sigaction(SIGALRM, &action, nullptr);
    sigaction(SIGALRM, &before, nullptr);
    if (wasBlocked) {
        sigset_t alarmOnly;
        sigemptyset(&alarmOnly);
        sigaddset(&alarmOnly, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarmOnly, nullptr);
    }
    silentLine = nullptr;
}
