// SPDX-License-Identifier: MIT
// The end of the watch over the display's set-up, against an alarm() that
// the test steers (linked with --wrap=alarm): once the watch is over, no
// alarm is armed and none is pending, so that SIGALRM, with its default
// action back, can never end the program later, even when the watch's
// last look fires just as the watch ends.

#include "process/SetUpWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

extern "C" unsigned __real_alarm(unsigned seconds);

namespace {

// SIGALRM as the kernel sends it for an alarm that runs out (the watch
// takes no other for a look), delivered before this returns: a timer of
// 1 us, waited for with the signal blocked until the wait, so that it
// cannot come before it.
void alarmRunsOut()
{
    sigset_t alarmOnly, before;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    sigprocmask(SIG_BLOCK, &alarmOnly, &before);
    itimerval soon {};
    soon.it_value.tv_usec = 1;
    setitimer(ITIMER_REAL, &soon, nullptr);
    sigset_t waiting = before;
    sigdelset(&waiting, SIGALRM);
    sigsuspend(&waiting);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

}

// Set: the next cancel is followed at once by the alarm it came too late
// for, as when the alarm fires during the call.
bool fireOnCancel = false;

// The seconds of the last alarm armed, and how many were: a look arms
// the next one.
unsigned lastArmed = 0;
std::atomic<int> armed {0};

extern "C" unsigned __wrap_alarm(unsigned seconds)
{
    if (seconds != 0) {
        lastArmed = seconds;
        ++armed;
    }
    const unsigned left = __real_alarm(seconds);
    if (seconds == 0 && fireOnCancel) {
        fireOnCancel = false;
        alarmRunsOut();
    }
    return left;
}

namespace {

// The watch's alarm going off: its time over, and its signal.
void fire()
{
    __real_alarm(0);
    alarmRunsOut();
}

// Uses this much CPU time of the process.
void burnCpu(double seconds)
{
    timespec start {}, now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    do
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    while (double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) * 1e-9 < seconds);
}

// The watch looks every 5 s, and ends the program at the second look in a
// row that finds no CPU time gained: a display silent for 10 s. One still
// look is not enough, and a set-up that gains CPU time between looks, as a
// slow one on a busy machine does, runs on however many looks it takes.
TEST(SetUpWatchDeathTest, TwoStillLooksFiveSecondsApartEndIt)
{
    EXPECT_EXIT(
        {
            watchDisplaySetUp("zembrolt: silent\n");
            if (lastArmed != 5)
                _exit(int(20 + lastArmed));
            fire();
            fire();
            _exit(0);
        },
        ::testing::ExitedWithCode(1), "^zembrolt: silent\n$");
    EXPECT_EXIT(
        {
            watchDisplaySetUp("zembrolt: silent\n");
            fire();
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "^$")
        << "one still look ended it";
    EXPECT_EXIT(
        {
            watchDisplaySetUp("zembrolt: silent\n");
            for (int look = 0; look < 4; ++look) {
                burnCpu(0.005);
                fire();
            }
            doneWithDisplaySetUp();
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "^$")
        << "a set-up that gains CPU time between looks was ended";
}

// A SIGALRM that the watch's alarm did not send (another process's kill,
// while its alarm still runs or once it has run out) is no look: however
// many come, a display slow to answer is not called silent before its
// time.
TEST(SetUpWatchDeathTest, ASignalItsAlarmDidNotSendIsNoLook)
{
    EXPECT_EXIT(
        {
            watchDisplaySetUp("zembrolt: silent\n");
            for (int sent = 0; sent < 3; ++sent)
                kill(getpid(), SIGALRM);
            for (int sent = 0; sent < 3; ++sent) {
                __real_alarm(0);
                kill(getpid(), SIGALRM);
            }
            doneWithDisplaySetUp();
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "^$")
        << "signals sent by another process ended the watch";
}

void expectDefaultAction()
{
    struct sigaction current {};
    ASSERT_EQ(sigaction(SIGALRM, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

// Started with SIGALRM ignored or blocked (as a parent may leave it), the
// watch still looks, and once it is over SIGALRM is as it was: ignored
// stays ignored, so that a later SIGALRM does not end the program.
TEST(SetUpWatchDeathTest, SigalrmIgnoredOrBlockedAtTheStartIsSoAgainAfter)
{
    EXPECT_EXIT(
        {
            signal(SIGALRM, SIG_IGN);
            watchDisplaySetUp("zembrolt: silent\n");
            fire();
            fire();
            _exit(0);
        },
        ::testing::ExitedWithCode(1), "^zembrolt: silent\n$")
        << "ignored at the start, the watch never looked";
    EXPECT_EXIT(
        {
            signal(SIGALRM, SIG_IGN);
            watchDisplaySetUp("zembrolt: silent\n");
            doneWithDisplaySetUp();
            raise(SIGALRM);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "^$")
        << "ignored at the start, SIGALRM ended the program after the watch";
    EXPECT_EXIT(
        {
            sigset_t alarmOnly;
            sigemptyset(&alarmOnly);
            sigaddset(&alarmOnly, SIGALRM);
            sigprocmask(SIG_BLOCK, &alarmOnly, nullptr);
            watchDisplaySetUp("zembrolt: silent\n");
            fire();
            fire();
            _exit(0);
        },
        ::testing::ExitedWithCode(1), "^zembrolt: silent\n$")
        << "blocked at the start, the watch never looked";
}

TEST(SetUpWatch, ALookFiringAsTheWatchEndsArmsNoFurtherAlarm)
{
    watchDisplaySetUp("zembrolt: silent\n");
    fireOnCancel = true;
    doneWithDisplaySetUp();
    EXPECT_FALSE(fireOnCancel) << "the watch never cancelled its alarm";
    // Seconds left of an alarm armed after the cancel: with the default
    // action, it would end the process.
    EXPECT_EQ(__real_alarm(0), 0u);
    expectDefaultAction();
}

// The watch's alarm fired while the thread blocks SIGALRM (as it does
// while it writes a line with its signals held), and not yet taken when
// the watch ends: discarded, so that the default action, back, never
// takes it.
TEST(SetUpWatch, AnAlarmPendingAsTheWatchEndsIsDiscarded)
{
    watchDisplaySetUp("zembrolt: silent\n");
    sigset_t alarmOnly, before, pending;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &alarmOnly, &before), 0);
    // The kernel's own SIGALRM, left pending: a timer of 1 us, run out.
    __real_alarm(0);
    itimerval soon {};
    soon.it_value.tv_usec = 1;
    setitimer(ITIMER_REAL, &soon, nullptr);
    timespec start {}, now {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    do {
        sigpending(&pending);
        clock_gettime(CLOCK_MONOTONIC, &now);
    } while (!sigismember(&pending, SIGALRM) && now.tv_sec - start.tv_sec < 60);
    EXPECT_TRUE(sigismember(&pending, SIGALRM)) << "the alarm was taken, not left pending";
    doneWithDisplaySetUp();
    sigpending(&pending);
    const bool left = sigismember(&pending, SIGALRM);
    EXPECT_FALSE(left) << "a SIGALRM is still pending, with the default action back";
    if (left) {
        signal(SIGALRM, SIG_IGN);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        signal(SIGALRM, SIG_DFL);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    expectDefaultAction();
}

// Whether the thread sleeps in the call of that number (the kernel shows
// "running" for a thread that is not blocked).
bool blockedIn(pid_t thread, long call)
{
    std::ifstream syscall("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    return bool(syscall >> number) && number == call;
}

// A look that lands in a blocking call lets the call go on. The X
// library's connect (libxcb's) and libwayland's take no EINTR: broken off,
// the connection fails, instead of going on to wait for a server whose
// queue of connections is full until the watch calls it silent. Here the
// look comes while this thread waits to connect to such a listener, which
// then takes the connection.
TEST(SetUpWatch, ALookLetsTheCallItInterruptsGoOn)
{
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // An abstract name, of this process's alone.
    std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "zembrolt-watch-%d", int(getpid()));
    const socklen_t length =
        socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::strlen(address.sun_path + 1));
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0) << std::strerror(errno);
    // A queue of none, filled by one connection not yet taken: the next
    // connect waits.
    ASSERT_EQ(listen(listener, 0), 0);
    const int filler = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&address), length), 0) << std::strerror(errno);

    watchDisplaySetUp("zembrolt: silent\n");
    const pid_t self = pid_t(syscall(SYS_gettid));
    std::atomic<bool> connectReturned {false}, sawItWait {false}, looked {false};
    // The helper blocks SIGALRM, so the look runs on this thread.
    sigset_t alarmOnly, before;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarmOnly, &before);
    std::thread helper([&] {
        // Polled every millisecond; only a hang takes 300 s.
        const timespec pause {0, 1000000};
        int waited = 0;
        for (; waited < 300000 && !connectReturned && !blockedIn(self, SYS_connect); ++waited)
            nanosleep(&pause, nullptr);
        sawItWait = blockedIn(self, SYS_connect);
        if (sawItWait) {
            const int armedBefore = armed;
            // The kernel's SIGALRM, as the watch's alarm sends it.
            __real_alarm(0);
            itimerval soon {};
            soon.it_value.tv_usec = 1;
            setitimer(ITIMER_REAL, &soon, nullptr);
            for (waited = 0; waited < 300000 && armed == armedBefore && !connectReturned; ++waited)
                nanosleep(&pause, nullptr);
            looked = armed != armedBefore;
        }
        // Taken, the waiting connection gets its place.
        const int taken = accept(listener, nullptr, nullptr);
        if (taken >= 0)
            close(taken);
    });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    const int connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int connected = connect(connection, reinterpret_cast<sockaddr*>(&address), length);
    const int error = errno;
    connectReturned = true;
    helper.join();
    doneWithDisplaySetUp();
    close(connection);
    close(filler);
    close(listener);
    ASSERT_TRUE(sawItWait) << "the connect never waited for the full queue";
    EXPECT_TRUE(looked) << "no look while it waited";
    EXPECT_EQ(connected, 0) << "the look broke off the connect: " << std::strerror(error);
}

}
