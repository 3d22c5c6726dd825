#include "Run.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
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
    std::call_once(registered, [] { std::atexit(killLiveGroups); });
    liveGroups().insert(pid);
}

void killChildGroup(pid_t pid)
{
    if (pid > 0) {
        kill(-pid, SIGKILL);
        forget(pid);
    }
}

double monotonicSeconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

void pause(double seconds)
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
            pause(0.001);
        }
        if (wait4(child.pid, &waitStatus, WNOHANG, &usage) == child.pid)
            break;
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

void copyFile(const std::string& from, const std::string& to)
{
    std::string bytes = readFile(from);
    if (bytes.empty())
        throw std::runtime_error("cannot read " + from);
    writeFile(to, bytes);
}
