// SPDX-License-Identifier: MIT
// The program's signal handling, in a process of the test's own.

#include "process/ConnectionSignal.h"
#include "process/Fatal.h"
#include "process/QuitSignals.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// What the kernel says the process's main thread sleeps in.
std::string sleepsIn(pid_t pid)
{
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string name;
    std::getline(wchan, name);
    return name;
}

// The signals sent to the process and not yet delivered.
unsigned long long pendingSignals(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    unsigned long long pending = 0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("ShdPnd:", 0) == 0 || line.rfind("SigPnd:", 0) == 0)
            pending |= std::stoull(line.substr(7), nullptr, 16);
    return pending;
}

// Whether the process has ended (a zombie, not yet waited for).
bool ended(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close == std::string::npos || text.compare(close, 4, ") Z ") == 0;
}

// Looks every 2 ms until done() holds, for at most 300 s, which only a
// hang takes; gives done() then.
bool waitUntil(const std::function<bool()>& done)
{
    const timespec pause{0, 2000000};
    for (int i = 0; i < 150000 && !done(); ++i)
        nanosleep(&pause, nullptr);
    return done();
}

// Whether the thread sleeps in poll (the kernel shows "running" for a
// thread that is not blocked in a call).
bool pollsIn(pid_t pid, pid_t thread)
{
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) +
                          "/syscall");
    long number = -1;
    if (!(syscall >> number))
        return false;
#ifdef SYS_poll
    if (number == SYS_poll)
        return true;
#endif
    return number == SYS_ppoll;
}

// The process's threads but its main one.
std::vector<pid_t> otherThreads(pid_t pid)
{
    std::vector<pid_t> threads;
    DIR* tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    for (dirent* entry; tasks != nullptr && (entry = readdir(tasks)) != nullptr;)
        if (entry->d_name[0] != '.' && std::stoi(entry->d_name) != pid)
            threads.push_back(std::stoi(entry->d_name));
    if (tasks != nullptr)
        closedir(tasks);
    return threads;
}

// A child forked by the test: killed and reaped when the test ends,
// however it ends, unless waited for first.
struct Forked {
    pid_t pid = -1;
    ~Forked()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // How it ended, as waitpid gives it.
    int wait()
    {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return status;
    }
};

// All that comes out of the pipe until its last writer closes it. A child
// that still holds it open after 300 s, which only a hang takes, is
// killed, and hung set.
std::string readUntilClosed(int fd, pid_t child, bool& hung)
{
    std::string read;
    char chunk[65536];
    hung = false;
    timespec start{}, now{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 1000) > 0) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got <= 0)
                break;
            read.append(chunk, size_t(got));
            continue;
        }
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec >= 300) {
            hung = true;
            kill(child, SIGKILL);
            start = now;
        }
    }
    return read;
}

// What comes after the filler of dots.
std::string afterTheFiller(const std::string& written)
{
    const size_t line = written.find_first_not_of('.');
    return line == std::string::npos ? "" : written.substr(line);
}

// Makes the pipe on standard error full, so that the next write waits for
// the reader.
void fillStandardError()
{
    fcntl(2, F_SETFL, O_NONBLOCK);
    const std::string filler(4096, '.');
    while (write(2, filler.data(), filler.size()) > 0) {
    }
    fcntl(2, F_SETFL, 0);
}

// Forks child to run body with its standard error a pipe, and gives back
// the pipe's reading end (-1, with a failure, where none could be made).
// Should body return, the child exits with status 3.
int forkWithErrorsToPipe(Forked& child, const std::function<void()>& body)
{
    int errors[2];
    if (pipe(errors) != 0) {
        ADD_FAILURE() << "no pipe: " << std::strerror(errno);
        return -1;
    }
    child.pid = fork();
    if (child.pid == 0) {
        close(errors[0]);
        dup2(errors[1], 2);
        body();
        _exit(3);
    }
    close(errors[1]);
    if (child.pid < 0) {
        close(errors[0]);
        ADD_FAILURE() << "no fork: " << std::strerror(errno);
        return -1;
    }
    return errors[0];
}

// What the child wrote to its standard error until it closed it, read from
// errors (which is closed then): the child must have given up with status
// 1, and not hung.
void readTheFailure(Forked& child, int errors, std::string& written)
{
    bool hung = false;
    written = readUntilClosed(errors, child.pid, hung);
    close(errors);
    EXPECT_FALSE(hung) << "it still ran 300 s after its line could go out";
    const int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}

// A quit signal, once set-up is over, only notes the request: a call that
// it interrupts goes on (SA_RESTART), as under signal(). The libraries the
// program stands on retry their own waits on EINTR (the X library's and
// libwayland's polls), but a read that SDL or a driver makes without a
// retry would otherwise fail on Ctrl+C.
TEST(ProcessSignalsQuitHandlers, RestartTheCallsTheyInterrupt)
{
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        int data[2];
        ASSERT_EQ(pipe(data), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Both signals at their default first, as a program starts.
            std::signal(SIGINT, SIG_DFL);
            std::signal(SIGTERM, SIG_DFL);
            close(data[1]);
            catchQuitSignals();
            doneSettingUp();
            char byte;
            ssize_t got = read(data[0], &byte, 1);
            _exit(got == 1 ? 0 : got < 0 && errno == EINTR ? 2 : 3);
        }
        close(data[0]);
        // Asleep in the read of the pipe, however long that takes to come.
        EXPECT_TRUE(waitUntil([&] { return sleepsIn(child).find("pipe_read") != std::string::npos; }))
            << "asleep in " << sleepsIn(child);
        kill(child, signal);
        // Delivered: no longer pending, and the child back asleep in the read.
        EXPECT_TRUE(waitUntil([&] { return pendingSignals(child) == 0; }))
            << "still pending: " << pendingSignals(child);
        // A child whose read failed has gone: the write fails, and no
        // SIGPIPE ends the test.
        std::signal(SIGPIPE, SIG_IGN);
        (void)!write(data[1], "x", 1);
        close(data[1]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << (WEXITSTATUS(status) == 2 ? "the read failed with EINTR"
                                                                      : "the read gave nothing");
    }
}

namespace {

volatile std::sig_atomic_t looks = 0;
extern "C" void countLook(int)
{
    ++looks;
}

}

// A watched connection is looked at once as its watch starts: one whose
// other end closed before that raises no SIGIO of its own, and would go
// unseen. Then each time something comes.
TEST(ProcessSignalsReadableWatch, LooksOnceAtTheStartAndOnEachArrival)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    looks = 0;
    ASSERT_TRUE(signalWhenReadable(ends[0], countLook));
    EXPECT_EQ(looks, 1) << "no look as the watch started";
    // SIGIO goes to this process: the look has run by the time the write
    // returns, or soon after on another thread.
    sigset_t io, before;
    sigemptyset(&io);
    sigaddset(&io, SIGIO);
    sigprocmask(SIG_BLOCK, &io, &before);
    ASSERT_EQ(write(ends[1], "x", 1), 1);
    int taken = 0;
    const timespec bound{600, 0};
    siginfo_t info;
    taken = sigtimedwait(&io, &info, &bound);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    EXPECT_EQ(taken, SIGIO) << "no SIGIO when data came";
    stopSignallingWhenReadable(ends[0]);
    close(ends[0]);
    close(ends[1]);
    signal(SIGIO, SIG_IGN);
}

// Started with SIGIO blocked (a parent may leave it so), a watch still
// hears of what comes on its connection.
TEST(ProcessSignalsReadableWatch, ASigioBlockedAtTheStartIsUnblockedForIt)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    sigset_t io, before;
    sigemptyset(&io);
    sigaddset(&io, SIGIO);
    pthread_sigmask(SIG_BLOCK, &io, &before);
    looks = 0;
    ASSERT_TRUE(signalWhenReadable(ends[0], countLook));
    ASSERT_EQ(write(ends[1], "x", 1), 1);
    // The write raises SIGIO before it returns: taken, or left pending
    // where every thread blocks it.
    auto ioPending = [&] {
        sigset_t pending;
        return sigpending(&pending) == 0 && sigismember(&pending, SIGIO) == 1;
    };
    waitUntil([&] { return looks >= 2 || ioPending(); });
    EXPECT_FALSE(ioPending()) << "SIGIO is pending: the watch left it blocked";
    EXPECT_EQ(looks, 2) << "no look when data came";
    stopSignallingWhenReadable(ends[0]);
    close(ends[0]);
    close(ends[1]);
    signal(SIGIO, SIG_IGN);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

namespace {

extern "C" void giveUpToo(int)
{
    die("zembrolt: a second failure, from a signal handler\n", Ending::atOnce);
}

}

// A signal handler that gives up while the program is writing its one line
// (the X watch's SIGIO as set-up fails, say) lets the line out first, then
// ends the process: the line is never lost to a second failure. Here the
// line's write waits on a full pipe when the signal comes.
TEST(ProcessSignalsOneLine, AFailureFromASignalDuringTheLineLetsItOut)
{
    Forked child;
    const int errors = forkWithErrorsToPipe(child, [] {
        fillStandardError();
        std::signal(SIGUSR1, giveUpToo);
        die("zembrolt: the first failure\n");
    });
    ASSERT_GE(errors, 0);
    const bool waits =
        waitUntil([&] { return sleepsIn(child.pid).find("pipe_write") != std::string::npos; });
    if (!waits)
        close(errors);
    ASSERT_TRUE(waits) << "asleep in " << sleepsIn(child.pid);
    kill(child.pid, SIGUSR1);
    // Held off: pending, with the line still waiting to be written, as
    // the kill leaves it. Taken there, its handler would wait for good for
    // the line it broke off.
    const unsigned long long usr1 = 1ULL << (SIGUSR1 - 1);
    const bool heldOff = (pendingSignals(child.pid) & usr1) != 0 &&
                         sleepsIn(child.pid).find("pipe_write") != std::string::npos;
    EXPECT_TRUE(heldOff) << "SIGUSR1 was taken while the line was being written";
    if (!heldOff)
        kill(child.pid, SIGKILL);
    std::string written;
    ASSERT_NO_FATAL_FAILURE(readTheFailure(child, errors, written));
    EXPECT_EQ(afterTheFiller(written), "zembrolt: the first failure\n");
}

// A second failure on another thread while the first one's line is being
// written (the X watch's SIGIO taken there, say) waits until the line is
// out, and then ends the process without a line of its own. Here the
// first line's write waits on a full pipe while the second caller comes.
TEST(ProcessSignalsOneLine, ASecondCallerOnAnotherThreadWaitsForTheFirstLine)
{
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    Forked child;
    const int errors = forkWithErrorsToPipe(child, [&] {
        close(go[1]);
        fillStandardError();
        std::thread([&] {
            char byte;
            if (read(go[0], &byte, 1) == 1)
                die("zembrolt: a second failure, on another thread\n", Ending::atOnce);
        }).detach();
        die("zembrolt: the first failure\n");
    });
    close(go[0]);
    if (errors < 0)
        close(go[1]);
    ASSERT_GE(errors, 0);
    // The first line's write waits; then the second caller comes, and
    // waits (or, where it does not, ends the child).
    const bool firstWaits =
        waitUntil([&] { return sleepsIn(child.pid).find("pipe_write") != std::string::npos; });
    EXPECT_TRUE(firstWaits) << "asleep in " << sleepsIn(child.pid);
    ASSERT_EQ(write(go[1], "x", 1), 1);
    close(go[1]);
    if (firstWaits)
        waitUntil([&] {
            for (pid_t thread : otherThreads(child.pid))
                if (pollsIn(child.pid, thread))
                    return true;
            return ended(child.pid);
        });
    std::string written;
    ASSERT_NO_FATAL_FAILURE(readTheFailure(child, errors, written));
    EXPECT_EQ(afterTheFiller(written), "zembrolt: the first failure\n")
        << "the second caller did not wait for the first line";
}

// A line whose reader has gone, with SIGPIPE's default action still in
// place (before main ignores it): the write fails, the SIGPIPE it raised
// is discarded, and the process still ends with status 1, at once and
// through the exit handlers, where the signals come unblocked again.
TEST(ProcessSignalsOneLine, AGoneReaderLeavesTheStatusOne)
{
    for (Ending ending : {Ending::atOnce, Ending::withExitHandlers}) {
        SCOPED_TRACE(ending == Ending::atOnce ? "at once" : "with the exit handlers");
        int errors[2];
        ASSERT_EQ(pipe(errors), 0);
        close(errors[0]);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(errors[1], 2);
            std::signal(SIGPIPE, SIG_DFL);
            die("zembrolt: a failure\n", ending);
        }
        close(errors[1]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1);
    }
}

namespace {

// The signal mask of the caller of die(), and what the exit handlers find.
sigset_t callersMask;
extern "C" void checkTheMask()
{
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    for (int signal = 1; signal < NSIG; ++signal)
        if (sigismember(&now, signal) != sigismember(&callersMask, signal)) {
            const std::string line = std::string("the exit handlers ran with ") +
                                     sigabbrev_np(signal) +
                                     (sigismember(&now, signal) ? " blocked\n" : " unblocked\n");
            (void)!write(2, line.data(), line.size());
            _exit(2);
        }
}

}

// The exit handlers run with the caller's signal mask back, not with the
// signals that die() holds off while it writes: they may wait on a display
// that is gone, where only a watch's signal can still end the process.
TEST(ProcessSignalsOneLine, TheExitHandlersRunWithTheCallersMask)
{
    Forked child;
    const int errors = forkWithErrorsToPipe(child, [] {
        // A mask of the caller's own: SIGUSR2 blocked, the rest not.
        sigset_t usr2;
        sigemptyset(&usr2);
        sigaddset(&usr2, SIGUSR2);
        pthread_sigmask(SIG_SETMASK, &usr2, nullptr);
        pthread_sigmask(SIG_BLOCK, nullptr, &callersMask);
        std::atexit(checkTheMask);
        die("zembrolt: a failure\n");
    });
    ASSERT_GE(errors, 0);
    std::string written;
    ASSERT_NO_FATAL_FAILURE(readTheFailure(child, errors, written));
    EXPECT_EQ(written, "zembrolt: a failure\n");
}
