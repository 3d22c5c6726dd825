#include "Run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

double monotonicSeconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

Child startProgram(const std::string& program, const std::string& dir,
                   const std::vector<std::pair<std::string, std::string>>& environment)
{
    int errPipe[2];
    if (pipe(errPipe) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(errPipe[1], 2);
        close(errPipe[0]);
        close(errPipe[1]);
        int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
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
            usleep(20000);
        }
        if (waitpid(child.pid, &waitStatus, WNOHANG) == child.pid)
            break;
        if (monotonicSeconds() > deadline) {
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &waitStatus, 0);
            result.timedOut = true;
            break;
        }
    }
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
    if (dir.size() > 5)
        if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) {
        }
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
