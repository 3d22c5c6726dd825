// SPDX-License-Identifier: MIT
#include "Run.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// Process groups of the children still running. Whatever way the test
// process leaves (a failed assertion, exit() from a library, the end of
// main), none of them may outlive it: a left-over child would keep CTest's
// output pipe open and the suite would wait for it for ever.
std::set<pid_t>& liveGroups()
{
    static std::set<pid_t> groups;
    return groups;
}

void killLiveGroups()
{
    for (pid_t group : liveGroups())
        kill(-group, SIGKILL);
    liveGroups().clear();
}

void forget(pid_t group)
{
    liveGroups().erase(group);
}

}

void becomeDisposableChild(pid_t parent)
{
    setpgid(0, 0);
    // Killed when the test process dies, even by SIGKILL from CTest's
    // timeout; if it died before this took effect, go now.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(125);
}

void adoptChild(pid_t pid)
{
    // The parent sets the group too, so that it exists before anyone kills it.
    setpgid(pid, pid);
    static std::once_flag registered;
    // The set is built before the handler is registered, so that it is
    // destroyed after the handler has run, not before.
    std::call_once(registered, [] {
        liveGroups();
        std::atexit(killLiveGroups);
    });
    liveGroups().insert(pid);
}

void killChildGroup(pid_t pid)
{
    if (pid > 0) {
        kill(-pid, SIGKILL);
        forget(pid);
    }
}

bool onPath(const std::string& command)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= folders.size();) {
        size_t end = folders.find(':', at);
        end = end == std::string::npos ? folders.size() : end;
        if (access((folders.substr(at, end - at) + "/" + command).c_str(), X_OK) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

double monotonicSeconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

void sleepSeconds(double seconds)
{
    usleep(useconds_t(seconds * 1e6));
}

Child startProgram(const std::string& program, const std::string& dir,
                   const std::vector<std::pair<std::string, std::string>>& environment)
{
    int errPipe[2];
    if (pipe(errPipe) != 0)
        throw std::runtime_error("pipe failed");
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        becomeDisposableChild(parent);
        dup2(errPipe[1], 2);
        close(errPipe[0]);
        close(errPipe[1]);
        int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        close(devNull);
        for (const auto& entry : environment) {
            if (entry.second.empty())
                unsetenv(entry.first.c_str());
            else
                setenv(entry.first.c_str(), entry.second.c_str(), 1);
        }
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    adoptChild(pid);
    close(errPipe[1]);
    fcntl(errPipe[0], F_SETFD, FD_CLOEXEC);
    Child child;
    child.pid = pid;
    child.errorsFd = errPipe[0];
    return child;
}

bool isRunning(const Child& child)
{
    siginfo_t info{};
    return waitid(P_PID, id_t(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

namespace {

// The fields of a stat line after the name in parentheses, which may hold
// spaces: the state first. Empty where the process has gone.
std::vector<std::string> statFields(const std::string& path)
{
    std::string stat = readFile(path);
    size_t close = stat.rfind(')');
    std::vector<std::string> rest;
    if (close == std::string::npos || close + 2 > stat.size())
        return rest;
    std::istringstream fields(stat.substr(close + 2));
    for (std::string field; fields >> field;)
        rest.push_back(field);
    // utime and stime are fields 14 and 15 of the line.
    if (rest.size() < 13)
        rest.clear();
    return rest;
}

double cpuSecondsOf(const std::vector<std::string>& rest)
{
    static const double ticks = double(sysconf(_SC_CLK_TCK));
    return (std::stod(rest[11]) + std::stod(rest[12])) / ticks;
}

unsigned long long hexField(const std::string& line, const char* name)
{
    size_t length = std::strlen(name);
    return line.compare(0, length, name) == 0 ? std::stoull(line.substr(length), nullptr, 16) : 0;
}

}

unsigned long long signalBit(int signal)
{
    return 1ULL << (signal - 1);
}

ProcessView viewProcess(int pid)
{
    ProcessView view;
    view.pid = pid;
    const std::string base = "/proc/" + std::to_string(pid);
    // The main thread's own line: the loops run there, whatever threads SDL
    // may start beside it. The name in parentheses may hold spaces.
    std::vector<std::string> rest = statFields(base + "/task/" + std::to_string(pid) + "/stat");
    if (rest.empty())
        return view;
    view.exists = true;
    view.state = rest[0][0];
    view.cpuSeconds = cpuSecondsOf(rest);

    std::istringstream status(readFile(base + "/status"));
    for (std::string line; std::getline(status, line);) {
        // SigPnd: sent to a thread; ShdPnd: sent to the process.
        view.pending |= hexField(line, "SigPnd:") | hexField(line, "ShdPnd:");
        view.caught |= hexField(line, "SigCgt:");
        view.blocked |= hexField(line, "SigBlk:");
    }
    std::istringstream io(readFile(base + "/io"));
    for (std::string line; std::getline(io, line);)
        if (line.compare(0, 6, "rchar:") == 0)
            view.bytesRead = std::stoull(line.substr(6));
    return view;
}

bool hasEnded(const Child& child, const ProcessView& view)
{
    return !view.exists || view.state == 'Z' || !isRunning(child);
}

namespace {

// utime + stime of every thread of a process, from its own stat line.
double processCpuSeconds(const std::string& pid)
{
    std::vector<std::string> rest = statFields("/proc/" + pid + "/stat");
    return rest.empty() ? 0 : cpuSecondsOf(rest);
}

// Calls visit with the PID of each process that any thread of the process
// started, and of theirs, parents before their children.
template <typename Visit>
void forEachDescendant(const std::string& pid, const Visit& visit, int depth = 0)
{
    if (depth > 16)
        return;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + pid + "/task", error)) {
        std::istringstream children(readFile(task.path().string() + "/children"));
        for (std::string child; children >> child;) {
            visit(child);
            forEachDescendant(child, visit, depth + 1);
        }
    }
}

// Calls visit with the /proc folder of each thread of the process and the
// fields of its stat line (empty where it has gone).
template <typename Visit>
void forEachTask(const std::string& pid, const Visit& visit)
{
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + pid + "/task", error))
        visit(task.path(), statFields(task.path().string() + "/stat"));
}

// Each thread of the process, with its state and the kernel function it
// sleeps in, after what into holds already.
void describeTasks(const std::string& pid, const char* kind, std::string& into)
{
    forEachTask(pid, [&](const std::filesystem::path& task, const std::vector<std::string>& rest) {
        std::string wchan = readFile(task.string() + "/wchan");
        into += (into.empty() ? "" : ", ") + std::string(kind) + task.filename().string() + " " +
                (rest.empty() ? "?" : rest[0]) + " " + (wchan.empty() ? "-" : wchan);
    });
}

}

std::string describeProcessTree(int pid)
{
    std::string described;
    describeTasks(std::to_string(pid), "", described);
    forEachDescendant(std::to_string(pid),
                      [&](const std::string& child) { describeTasks(child, "child ", described); });
    return described;
}

namespace {

// True when any thread of the process is runnable (R) or in a tracer stop.
bool anyTaskWaitsForCpu(const std::string& pid)
{
    bool waits = false;
    forEachTask(pid, [&](const std::filesystem::path&, const std::vector<std::string>& rest) {
        waits = waits || (!rest.empty() && (rest[0] == "R" || rest[0] == "t"));
    });
    return waits;
}

}

TreeLook lookAtTree(int pid)
{
    TreeLook look;
    const std::string self = std::to_string(pid);
    look.runnable = anyTaskWaitsForCpu(self);
    forEachDescendant(self, [&](const std::string& child) {
        look.descendantsCpu += processCpuSeconds(child);
        look.runnable = look.runnable || anyTaskWaitsForCpu(child);
    });
    return look;
}

bool FreezeWatch::frozen(const ProcessView& view, double now, double seconds)
{
    bool progress = view.cpuSeconds != lastCpu || view.state == 'R' || view.state == 't';
    // The rest of the tree is looked at only once the main thread has been
    // still for a while, so that each look stays cheap. A thread or
    // descendant that is runnable but gets no CPU on a crowded machine is
    // starved, not frozen.
    if (!progress && view.pid > 0 && now - progressAt > seconds / 4) {
        TreeLook tree = look(view.pid);
        progress = tree.runnable || tree.descendantsCpu != lastDescendantsCpu;
        lastDescendantsCpu = tree.descendantsCpu;
    }
    if (progress) {
        lastCpu = view.cpuSeconds;
        progressAt = now;
    }
    return now - progressAt > seconds;
}

bool waitForCpu(const Child& child, double cpuSeconds, double capSeconds)
{
    double deadline = monotonicSeconds() + capSeconds;
    double from = viewProcess(child.pid).cpuSeconds;
    for (;;) {
        ProcessView view = viewProcess(child.pid);
        if (hasEnded(child, view))
            return false;
        if (view.cpuSeconds - from >= cpuSeconds)
            return true;
        if (monotonicSeconds() > deadline)
            return false;
        sleepSeconds(0.005);
    }
}

bool waitForEnd(const Child& child, double asleepSeconds, double capSeconds)
{
    double deadline = monotonicSeconds() + capSeconds;
    FreezeWatch watch;
    for (;;) {
        ProcessView view = viewProcess(child.pid);
        if (hasEnded(child, view))
            return true;
        double now = monotonicSeconds();
        if (watch.frozen(view, now, asleepSeconds) || now > deadline)
            return false;
        sleepSeconds(0.005);
    }
}

bool waitForDelivery(const Child& child, int signal, double capSeconds)
{
    double deadline = monotonicSeconds() + capSeconds;
    for (;;) {
        ProcessView view = viewProcess(child.pid);
        if (hasEnded(child, view))
            return false;
        if (!(view.pending & signalBit(signal)))
            return true;
        if (monotonicSeconds() > deadline)
            return false;
        sleepSeconds(0.001);
    }
}

RunResult finishProgram(Child& child, double timeoutSeconds)
{
    RunResult result;
    double deadline = monotonicSeconds() + timeoutSeconds;
    bool open = true;
    int waitStatus = 0;
    rusage usage{};
    for (;;) {
        if (open) {
            pollfd p{child.errorsFd, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                char buffer[4096];
                ssize_t got = read(child.errorsFd, buffer, sizeof buffer);
                if (got > 0)
                    result.errors.append(buffer, size_t(got));
                else
                    open = false;
            }
        } else {
            // Its stderr has closed: it is ending, or has ended.
            sleepSeconds(0.001);
        }
        if (wait4(child.pid, &waitStatus, WNOHANG, &usage) == child.pid)
            break;
        // One on its way out already (its main thread ended, the others
        // ending, as in exit_group) is let finish, so that how it ended is
        // what it did, not the kill.
        if (monotonicSeconds() > deadline && viewProcess(child.pid).state == 'Z' &&
            monotonicSeconds() < deadline + 60)
            continue;
        if (monotonicSeconds() > deadline) {
            kill(-child.pid, SIGKILL);
            wait4(child.pid, &waitStatus, 0, &usage);
            result.timedOut = true;
            break;
        }
    }
    result.peakMiB = usage.ru_maxrss / 1024.0;
    // Anything the program left behind in its group goes with it.
    killChildGroup(child.pid);
    // Whatever is still in the pipe once the child has gone.
    int flags = fcntl(child.errorsFd, F_GETFL);
    fcntl(child.errorsFd, F_SETFL, flags | O_NONBLOCK);
    for (char buffer[4096];;) {
        ssize_t got = read(child.errorsFd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        result.errors.append(buffer, size_t(got));
    }
    close(child.errorsFd);
    child.errorsFd = -1;
    if (WIFEXITED(waitStatus)) {
        result.exited = !result.timedOut;
        result.status = WEXITSTATUS(waitStatus);
    } else if (WIFSIGNALED(waitStatus)) {
        result.signal = WTERMSIG(waitStatus);
    }
    return result;
}

RunResult runProgram(const std::string& program, const std::string& dir,
                     const std::vector<std::pair<std::string, std::string>>& environment,
                     double timeoutSeconds)
{
    Child child = startProgram(program, dir, environment);
    return finishProgram(child, timeoutSeconds);
}

std::string makeTempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zembrolt-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        throw std::runtime_error("mkdtemp failed");
    return name.data();
}

void removeTree(const std::string& dir)
{
    std::error_code ignored;
    if (!dir.empty())
        std::filesystem::remove_all(dir, ignored);
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void writeScript(const std::string& path, const std::string& body)
{
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    if (chmod(path.c_str(), 0755) != 0)
        throw std::runtime_error("cannot make " + path + " executable");
}

void copyFile(const std::string& from, const std::string& to)
{
    std::string bytes = readFile(from);
    if (bytes.empty())
        throw std::runtime_error("cannot read " + from);
    writeFile(to, bytes);
}

long long callgrindInstructions(const std::string& log)
{
    long long count = 0;
    for (size_t at = log.find("Collected :"); at != std::string::npos;
         at = log.find("Collected :", at + 1))
        count = std::max(count, std::atoll(log.c_str() + at + 11));
    return count;
}
