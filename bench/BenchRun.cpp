// SPDX-License-Identifier: MIT
// What the benchmarks share: running children and reading what they print.

#include "Bench.h"

#include "Run.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Set by the handler and read once the wait is over, where a nonzero value makes the parent end by
// that same signal.
volatile std::sig_atomic_t stoppedBy = 0;
volatile pid_t guarded = 0;

// Runs in the waiting parent and only stores a number and calls kill, both allowed in a signal
// handler. The test for a positive value matters, since kill with 0 would hit the parent's own
// group.
extern "C" void stopGuarded(int signal)
{
    stoppedBy = signal;
    if (guarded > 0)
        kill(-guarded, SIGKILL);
}

const int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};

}

void guardBenchmark()
{
    const std::string work = makeTempDir();
    // Set before the fork, so that the child and whatever it starts inherit it.
    setenv("TMPDIR", work.c_str(), 1);
    sigset_t stops, old;
    sigemptyset(&stops);
    for (int signal : stopSignals)
        sigaddset(&stops, signal);
    // Held until the handlers know the child's group.
    sigprocmask(SIG_BLOCK, &stops, &old);
    // Output still buffered here would be copied by fork and printed by both processes.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        std::perror("frame_bench: fork");
        std::exit(1);
    }
    if (child == 0) {
        setpgid(0, 0);
        // A signal mask survives fork and exec, so without this the measured programs would start
        // with the stop signals blocked.
        sigprocmask(SIG_SETMASK, &old, nullptr);
        return;
    }
    // Both sides set the group, so that it exists before anyone signals it.
    setpgid(child, child);
    guarded = child;
    // The flags stay zero, so a stop signal interrupts waitpid with EINTR and the loop below goes
    // back to wait for the killed child.
    struct sigaction stop {};
    stop.sa_handler = stopGuarded;
    sigemptyset(&stop.sa_mask);
    for (int signal : stopSignals)
        sigaction(signal, &stop, nullptr);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Whatever the benchmark started and left behind goes with it.
    kill(-child, SIGKILL);
    removeTree(work);
    if (stoppedBy) {
        std::fprintf(stderr, "frame_bench: stopped; everything it started has ended and its work "
                             "folder is removed\n");
        // With the default action back, the raise ends this process by the signal, so its caller
        // sees a stop and not an exit code.
        signal(stoppedBy, SIG_DFL);
        raise(stoppedBy);
    }
    std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

void runInParallel(const std::vector<std::string>& commands, const char* what)
{
    cpu_set_t cpus;
    // Counts the CPUs this process may run on, which can be fewer than the machine has; one job if
    // that cannot be read.
    int jobs = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    jobs = std::max(1, jobs);
    std::fprintf(stderr, "%s: %zu runs, %d at a time\n", what, commands.size(), jobs);
    size_t next = 0, done = 0;
    int running = 0;
    while (done < commands.size()) {
        while (running < jobs && next < commands.size()) {
            std::fflush(nullptr);
            pid_t pid = fork();
            if (pid == 0) {
                execl("/bin/sh", "sh", "-c", commands[next].c_str(), static_cast<char*>(nullptr));
                // Leaves without running the exit handlers or flushing the stdio buffers copied
                // from the parent.
                _exit(127);
            }
            // Advances even when fork fails; that command then counts as done, so the loop still
            // ends.
            ++next;
            if (pid > 0)
                ++running;
            else
                ++done;
        }
        int status = 0;
        // Reaps whichever child ends first, which frees a slot for the next command. Exit statuses
        // are not kept, so callers must judge a run by what it wrote.
        if (waitpid(-1, &status, 0) > 0) {
            --running;
            ++done;
            std::fprintf(stderr, "%s: %zu of %zu done\n", what, done, commands.size());
        } else if (errno == ECHILD) {
            break;
        }
    }
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // An even count gives the upper of the two middle values: {1, 2, 3, 4} takes index 2, which is
    // 3.
    return values[values.size() / 2];
}

std::map<std::string, std::string> parseValues(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first '=', so "a=b=c" gives "a" the value "b=c". Lines without one are
        // skipped, and a repeated key keeps its last value.
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

std::string capture(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, got);
        pclose(pipe);
    }
    return out;
}

std::string environmentFor(const std::string& compat, const std::string& driver)
{
    std::string env = "SDL_VIDEODRIVER=" + driver;
    if (!compat.empty())
        env += " LD_LIBRARY_PATH='" + compat + "'";
    return env;
}

std::string implementationOf(const std::string& stack)
{
    return stack.empty() ? "SDL 1.2 (not measured)" : stack;
}

SetupCost runScripted(const std::string& scripted, const std::string& dir,
                      const std::string& compat, const std::string& driver,
                      const std::string& script)
{
    writeFile(dir + "/script", script);
    double start = monotonicSeconds();
    Child child = startProgram(scripted, dir,
                               {{"SDL_VIDEODRIVER", driver},
                                {"LD_LIBRARY_PATH", compat},
                                {"ZEMBROLT_SCRIPT", dir + "/script"},
                                {"ZEMBROLT_TRACE", dir + "/trace"}});
    RunResult run = finishProgram(child, 120);
    double end = monotonicSeconds();
    SetupCost cost;
    cost.status = run.exited ? run.status : -1;
    cost.peakMiB = run.peakMiB;
    std::string trace = readFile(dir + "/trace");
    const std::string firstFlip = "SDL_Flip s0 at ";
    size_t at = trace.find(firstFlip);
    // The trace's stamp is in seconds on the same clock as start: a start of 100.0 and a flip at
    // 100.25 give 250 ms. Without a flip the end of the run stands in.
    cost.milliseconds =
        ((at != std::string::npos ? std::atof(trace.c_str() + at + firstFlip.size()) : end) -
         start) * 1e3;
    return cost;
}
