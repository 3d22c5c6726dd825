// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_TESTS_RUN_H
#define ZEMBROLT_TESTS_RUN_H

// Runs a program as a child process and reports how it ended, for the tests
// that treat zembrolt as a user does.

#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

struct RunResult {
    bool exited = false;   // ended by exit or return from main
    int status = -1;       // exit status when exited
    int signal = 0;        // the signal that ended it otherwise
    bool timedOut = false; // killed after the time limit
    std::string errors;    // everything it wrote to stderr
    double peakMiB = 0;    // its peak resident memory
};

// A program started in the background, for tests that interact with it
// while it runs.
struct Child {
    int pid = -1;
    int errorsFd = -1;
};

// Starts program in directory dir with the extra environment variables
// given (an empty value removes the variable). Its stdin and stdout are
// /dev/null and its stderr is collected. The child leads a process group of
// its own, dies with the test process, and its group is killed when it is
// finished or when the test process exits.
Child startProgram(const std::string& program, const std::string& dir,
                   const std::vector<std::pair<std::string, std::string>>& environment);

// True while the child has not ended; never reaps it.
bool isRunning(const Child& child);

// What /proc shows of a process, so that a test waits for what the program
// has done and not for the clock, which proves nothing on a busy machine.
struct ProcessView {
    int pid = 0;
    bool exists = false;           // false once it has gone (or never was)
    char state = '?';              // R running or runnable, S sleeping, Z ended...
    double cpuSeconds = 0;         // user and system time of its main thread
    unsigned long long pending = 0;  // signals sent and not yet delivered
    unsigned long long caught = 0;   // signals with a handler installed
    unsigned long long blocked = 0;  // signals its main thread blocks
    unsigned long long bytesRead = 0;  // through read() and the like
};
ProcessView viewProcess(int pid);

// True once the child has ended, as this view of it and a wait on it show.
bool hasEnded(const Child& child, const ProcessView& view);

// Each thread of the process and of its descendants, with its state and
// the kernel function it sleeps in: what a test that calls a process
// frozen says of it.
std::string describeProcessTree(int pid);

// What a freeze watch sees beyond a process's main thread: the CPU time of
// the processes it started that still run, and of theirs (helpers it waits
// on, such as the leak checker's tracer and its symbolizer at exit), and
// whether any thread of it or of them is runnable or in a tracer stop.
struct TreeLook {
    double descendantsCpu = 0;
    bool runnable = false;
};
TreeLook lookAtTree(int pid);

// Tells a frozen process from a busy one, look by look: frozen is asleep,
// with no CPU time gained, for the given time. A program that waits for
// nothing does not sleep that long; one starved on a busy machine is
// runnable, not asleep. A process stopped by a tracer (state t), or asleep
// while a child of its own works, is not frozen either: the leak checker
// stops the program that way at exit, and symbolizes its report in a
// child, which takes seconds on a loaded machine.
class FreezeWatch {
public:
    // look reads the tree from /proc; tests may give one of their own.
    explicit FreezeWatch(TreeLook (*look)(int pid) = lookAtTree) : look(look) {}

    // Takes a new look at the process, made at monotonic time now; true once
    // it has been asleep without gaining CPU time for over seconds.
    bool frozen(const ProcessView& view, double now, double seconds);

private:
    TreeLook (*look)(int pid);
    double lastCpu = -1;
    double lastDescendantsCpu = -1;
    double progressAt = 0;
};

// The bit of a signal in ProcessView's masks.
unsigned long long signalBit(int signal);

// Waits until the child's main thread has used cpuSeconds more CPU time
// than when called: it has gone on running its loop that long. False when
// it ended first, or nothing came of it within capSeconds (a hang).
bool waitForCpu(const Child& child, double cpuSeconds, double capSeconds);

// Waits until the child ends. False when it is frozen (asleep, with no CPU
// time gained, for asleepSeconds: a program that waits for nothing does not
// sleep that long, however busy the machine) or capSeconds pass.
bool waitForEnd(const Child& child, double asleepSeconds, double capSeconds);

// Waits until signal, sent to the child, has been delivered to it. False
// when it ended first or capSeconds passed.
bool waitForDelivery(const Child& child, int signal, double capSeconds);

// Waits up to timeoutSeconds for the child to end, killing it after that,
// and reports how it ended with all that it wrote to stderr.
RunResult finishProgram(Child& child, double timeoutSeconds);

// Runs program in directory dir with the extra environment variables given
// (an empty value removes the variable), killing it after timeoutSeconds.
RunResult runProgram(const std::string& program, const std::string& dir,
                     const std::vector<std::pair<std::string, std::string>>& environment,
                     double timeoutSeconds);

// For tests that fork helpers of their own (an X server): call
// becomeDisposableChild in the child right after fork, with the parent's
// pid, and adoptChild in the parent; killChildGroup ends the child and all
// it started.
void becomeDisposableChild(pid_t parent);
void adoptChild(pid_t pid);
void killChildGroup(pid_t pid);

// The instructions that callgrind counted for a program, from its log: the
// largest "Collected" count, since SDL2 may fork helpers that each report
// one of their own. 0 where the log has none.
long long callgrindInstructions(const std::string& log);

// Whether a command is on PATH: the tests that need an outside program
// (a compositor, a window manager) skip without it, saying which.
bool onPath(const std::string& command);

// Seconds on the monotonic clock, which all processes of the machine share:
// for deadlines, and for times measured across a fork.
double monotonicSeconds();

// Sleeps for the given seconds, for polling loops.
void sleepSeconds(double seconds);

// A fresh directory under the system's temporary directory, removed with
// its contents by removeTree.
std::string makeTempDir();
void removeTree(const std::string& dir);

// A fresh directory of makeTempDir's, removed with its contents when it
// goes out of scope: a test that fails an ASSERT, which returns at once,
// leaves no folder behind. It stands for its path where one is taken.
class TempDir {
public:
    TempDir() : dir(makeTempDir()) {}
    TempDir(TempDir&& other) noexcept : dir(std::move(other.dir)) { other.dir.clear(); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    TempDir& operator=(TempDir&&) = delete;
    ~TempDir() { removeTree(dir); }

    const std::string& path() const { return dir; }
    operator const std::string&() const& { return dir; }
    // A temporary's path would name a folder already gone.
    operator const std::string&() const&& = delete;
    friend std::string operator+(const TempDir& d, const char* tail) { return d.dir + tail; }
    friend std::string operator+(const TempDir& d, const std::string& tail) { return d.dir + tail; }
    friend std::string operator+(const char* head, const TempDir& d) { return head + d.dir; }
    friend std::string operator+(const std::string& head, const TempDir& d) { return head + d.dir; }

private:
    std::string dir;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// Writes an executable shell script at path: "#!/bin/sh", then body.
void writeScript(const std::string& path, const std::string& body);

// Copies a file, for instance a bitmap, into dir under the given name.
void copyFile(const std::string& from, const std::string& to);

#endif
