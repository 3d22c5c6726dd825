// SPDX-License-Identifier: MIT
// The child-process helpers that the tests of the program stand on, with
// children whose ends are known: a helper that misreads a child would hide
// the program's own faults from every test that uses it.

#include "Run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class RunChildren : public ::testing::Test {
protected:
    TempDir dir;

    // A shell script in the test's folder; returns its path.
    std::string script(const std::string& body)
    {
        static int count = 0;
        std::string path = dir + "/child" + std::to_string(++count);
        writeScript(path, body);
        return path;
    }
};

TEST_F(RunChildren, ExitStatusAndStandardErrorAreReported)
{
    RunResult result = runProgram(script("echo one line >&2\nexit 3"), dir, {}, 60);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.signal, 0);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.errors, "one line\n");
}

TEST_F(RunChildren, DeathBySignalIsNotAnExit)
{
    RunResult result = runProgram(script("kill -TERM $$\nsleep 60"), dir, {}, 60);
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_FALSE(result.timedOut);
}

TEST_F(RunChildren, EnvironmentIsSetAndRemoved)
{
    RunResult result = runProgram(
        script("[ \"$ZEMBROLT_SET\" = yes ] && [ -z \"${HOME+set}\" ] && [ \"$PWD\" = \"$(pwd)\" ]"),
        dir, {{"ZEMBROLT_SET", "yes"}, {"HOME", ""}}, 60);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
}

TEST_F(RunChildren, ARunningChildIsSeenRunningAndAnEndedOneIsNot)
{
    Child spinning = startProgram(script("while :; do :; done"), dir, {});
    EXPECT_TRUE(isRunning(spinning));
    // It runs on: its CPU time grows, as /proc tells.
    EXPECT_TRUE(waitForCpu(spinning, 0.05, 60));
    EXPECT_TRUE(isRunning(spinning));
    RunResult killed = finishProgram(spinning, 0);
    EXPECT_TRUE(killed.timedOut);
    EXPECT_EQ(killed.signal, SIGKILL);

    Child ending = startProgram(script("exit 0"), dir, {});
    EXPECT_TRUE(waitForEnd(ending, 10, 60));
    EXPECT_FALSE(isRunning(ending));
    EXPECT_FALSE(waitForCpu(ending, 0.05, 60)) << "CPU time gained by a child that has ended";
    RunResult ended = finishProgram(ending, 60);
    EXPECT_TRUE(ended.exited);
    EXPECT_EQ(ended.status, 0);
}

TEST_F(RunChildren, ASleepingChildIsFrozenAndGainsNoCpu)
{
    Child sleeping = startProgram(script("exec sleep 600"), dir, {});
    EXPECT_FALSE(waitForEnd(sleeping, 1, 60)) << "a sleeping child seen as ended";
    EXPECT_TRUE(isRunning(sleeping));
    EXPECT_FALSE(waitForCpu(sleeping, 0.5, 2)) << "CPU time seen for a sleeping child";
    finishProgram(sleeping, 0);
}

// The leak checker stops the program at exit and symbolizes its report in
// a child: the program sleeps meanwhile, and is not frozen.
// The helper may be a grandchild: the symbolizer runs under the tracer.
TEST_F(RunChildren, AChildWaitingOnABusyHelperOfItsOwnIsNotFrozen)
{
    const std::string busy = "( i=0; while [ $i -lt 400000 ]; do i=$((i+1)); done )";
    for (const std::string& helper : {busy, "sh -c '" + busy + "; exit 0'"}) {
        SCOPED_TRACE(helper);
        Child waiting = startProgram(script(helper + "\nexit 0"), dir, {});
        EXPECT_TRUE(waitForEnd(waiting, 0.5, 600)) << "a child waiting on its busy helper seen frozen";
        RunResult result = finishProgram(waiting, 60);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 0);
    }
}

// True while the process runs: not gone, and not ended waiting to be
// reaped. A SIGKILL takes effect in a moment, however busy the machine.
bool stillRuns(int pid)
{
    ProcessView view = viewProcess(pid);
    return view.exists && view.state != 'Z';
}

bool endsSoon(int pid)
{
    for (double until = monotonicSeconds() + 60; stillRuns(pid) && monotonicSeconds() < until;)
        sleepSeconds(0.01);
    return !stillRuns(pid);
}

// What the child started goes with it: its whole process group.
TEST_F(RunChildren, FinishingAChildEndsWhatItStarted)
{
    std::string pidFile = dir + "/started";
    Child child = startProgram(script("sleep 600 &\necho $! >'" + pidFile + "'\nwait"), dir, {});
    for (double until = monotonicSeconds() + 600;
         readFile(pidFile).find('\n') == std::string::npos && monotonicSeconds() < until;)
        sleepSeconds(0.01);
    const std::string started = readFile(pidFile);
    ASSERT_FALSE(started.empty()) << "the child did not start its own";
    finishProgram(child, 0);
    const bool gone = endsSoon(std::stoi(started));
    if (!gone)
        kill(std::stoi(started), SIGKILL);
    EXPECT_TRUE(gone) << "what the child started outlived it";
}

// Killed with no chance to run an exit handler (CTest's timeout sends
// SIGKILL), the test process still takes its children with it.
TEST(RunExitCleanup, DISABLED_StartsAChildAndIsKilled)
{
    std::error_code ignored;
    TempDir dir;
    writeScript(dir + "/child", "exec sleep 600");
    Child child = startProgram(dir + "/child", dir, {});
    // Past its own set-up: running sleep.
    const std::string exe = "/proc/" + std::to_string(child.pid) + "/exe";
    for (double until = monotonicSeconds() + 600;
         std::filesystem::path(std::filesystem::read_symlink(exe, ignored)).filename() != "sleep" &&
         monotonicSeconds() < until;)
        sleepSeconds(0.01);
    const char* path = std::getenv("ZEMBROLT_ADOPTED_PID");
    ASSERT_TRUE(path);
    writeFile(path, std::to_string(child.pid));
    kill(getpid(), SIGKILL);
}

TEST_F(RunChildren, ChildrenOfAKilledTestProcessAreKilled)
{
    std::string pidFile = dir + "/adopted";
    // Killed, the test process cannot remove its folder: it makes it in
    // this test's own.
    RunResult result = runProgram("/proc/" + std::to_string(getpid()) + "/exe", dir,
                                  {{"ZEMBROLT_ADOPTED_PID", pidFile},
                                   {"GTEST_FILTER", "RunExitCleanup.DISABLED_StartsAChildAndIsKilled"},
                                   {"GTEST_ALSO_RUN_DISABLED_TESTS", "1"},
                                   {"TMPDIR", dir}},
                                  600);
    EXPECT_EQ(result.signal, SIGKILL) << result.errors;
    std::string adopted = readFile(pidFile);
    ASSERT_FALSE(adopted.empty()) << result.errors;
    const bool gone = endsSoon(std::stoi(adopted));
    if (!gone)
        kill(std::stoi(adopted), SIGKILL);
    EXPECT_TRUE(gone) << "a child outlived the test process killed by SIGKILL";
}

// On a crowded machine a helper can be runnable and still gain no CPU time
// for seconds: starved, not frozen. Looked at as if two seconds passed, with
// a tree whose CPU time never grows.
namespace {
TreeLook starvedTree(int)
{
    TreeLook look;
    look.runnable = true;
    return look;
}
TreeLook stillTree(int) { return TreeLook{}; }
}

TEST(RunFreezeWatchLooks, ARunnableDescendantThatGainsNoCpuIsNotFrozen)
{
    // A process asleep whose CPU time never grows; its tree is the look's.
    ProcessView view;
    view.pid = 4321;
    view.exists = true;
    view.state = 'S';
    view.cpuSeconds = 1.0;
    struct Case {
        TreeLook (*look)(int);
        bool frozen;
    } cases[] = {{starvedTree, false}, {stillTree, true}};
    for (const Case& test : cases) {
        FreezeWatch watch(test.look);
        bool frozen = false;
        for (double at = 100; at < 102; at += 0.25)
            frozen = frozen || watch.frozen(view, at, 1);
        EXPECT_EQ(frozen, test.frozen) << (test.frozen ? "a still tree" : "a runnable descendant")
                                       << (frozen ? " seen frozen" : " not seen frozen");
    }
}

// The real look at /proc finds a spinning descendant runnable.
TEST_F(RunChildren, TheTreeLookSeesASpinningDescendantRunnable)
{
    Child parent = startProgram(script("sh -c 'while :; do :; done'\nexit 0"), dir, {});
    double deadline = monotonicSeconds() + 120;
    bool seen = false;
    while (!seen && monotonicSeconds() < deadline) {
        seen = lookAtTree(parent.pid).runnable;
        sleepSeconds(0.01);
    }
    EXPECT_TRUE(seen) << "a spinning descendant never seen runnable: " << describeProcessTree(parent.pid);
    finishProgram(parent, 0);
}

TEST_F(RunChildren, AChildStoppedByATracerIsNotFrozen)
{
    Child traced = startProgram(script("exec sleep 600"), dir, {});
    if (ptrace(PTRACE_SEIZE, traced.pid, nullptr, nullptr) != 0) {
        finishProgram(traced, 0);
        GTEST_SKIP() << "this machine lets no process trace its child (ptrace_scope)";
    }
    ASSERT_EQ(ptrace(PTRACE_INTERRUPT, traced.pid, nullptr, nullptr), 0);
    int status = 0;
    ASSERT_EQ(waitpid(traced.pid, &status, __WALL), traced.pid);
    EXPECT_EQ(viewProcess(traced.pid).state, 't');
    FreezeWatch watch;
    double now = monotonicSeconds();
    bool frozen = false;
    // Looks at the same stopped process as if two seconds had passed.
    for (double at = now; at < now + 2; at += 0.25)
        frozen = frozen || watch.frozen(viewProcess(traced.pid), at, 1);
    EXPECT_FALSE(frozen) << "a process in a tracer stop seen frozen";
    ptrace(PTRACE_DETACH, traced.pid, nullptr, nullptr);
    finishProgram(traced, 0);
}

// The helpers kill the children left at exit, each with its whole process
// group: the set of them must still be there when the exit handler walks
// it. Checked in a fresh test process, where the first child adopted
// builds the set; the child has started one of its own in its group.
TEST(RunExitCleanup, DISABLED_AdoptsAChildAndExits)
{
    const char* path = std::getenv("ZEMBROLT_ADOPTED_PID");
    ASSERT_TRUE(path);
    const std::string member = std::string(path) + ".member";
    pid_t parent = getpid();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No parent-death signal: only the exit handler can end it.
        setpgid(0, 0);
        if (getppid() != parent)
            _exit(125);
        execl("/bin/sh", "sh", "-c", "sleep 600 & echo $! >\"$1.new\" && mv \"$1.new\" \"$1\"; wait",
              "sh", member.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    adoptChild(child);
    writeFile(path, std::to_string(child));
    struct stat written {};
    for (double until = monotonicSeconds() + 600;
         stat(member.c_str(), &written) != 0 && monotonicSeconds() < until;)
        sleepSeconds(0.01);
}

TEST_F(RunChildren, ChildrenLeftAtExitAreKilled)
{
    std::string pidFile = dir + "/adopted";
    RunResult result = runProgram(
        "/proc/" + std::to_string(getpid()) + "/exe", dir,
        {{"ZEMBROLT_ADOPTED_PID", pidFile},
         {"GTEST_FILTER", "RunExitCleanup.DISABLED_AdoptsAChildAndExits"},
         {"GTEST_ALSO_RUN_DISABLED_TESTS", "1"}},
        600);
    EXPECT_TRUE(result.exited) << result.errors;
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors.find("use-after-free"), std::string::npos) << result.errors;
    for (const std::string& file : {pidFile, pidFile + ".member"}) {
        SCOPED_TRACE(file == pidFile ? "the child" : "the child's own, in its group");
        std::string adopted = readFile(file);
        ASSERT_FALSE(adopted.empty());
        // Gone, or ended and waiting for its new parent to reap it; a
        // SIGKILL takes effect in a moment. The kill was sent before the
        // test process ended: one asleep without it pending was never sent
        // it.
        auto left = [&] {
            ProcessView view = viewProcess(std::stoi(adopted));
            return view.exists && view.state != 'Z';
        };
        auto spared = [&] {
            ProcessView view = viewProcess(std::stoi(adopted));
            return view.exists && view.state == 'S' && !(view.pending & signalBit(SIGKILL));
        };
        for (double until = monotonicSeconds() + 60;
             left() && !spared() && monotonicSeconds() < until;)
            sleepSeconds(0.01);
        bool outlived = left();
        if (outlived)
            kill(std::stoi(adopted), SIGKILL);
        EXPECT_FALSE(outlived) << "a child adopted by the helpers outlived the test process";
    }
}

// A process whose main thread has ended while another thread ends it a
// moment later: how a program looks while exit_group takes its threads
// down, drawn out.
TEST(RunExitCleanup, DISABLED_MainThreadEndsFirst)
{
    std::thread([] {
        sleepSeconds(0.5);
        syscall(SYS_exit_group, 7);
    }).detach();
    syscall(SYS_exit, 0);
}

// A child seen ended (its main thread a zombie) is reported as it ends,
// even when the wait for it is over: not as killed by the helpers.
TEST_F(RunChildren, OneOnItsWayOutIsLetFinish)
{
    Child child = startProgram("/proc/" + std::to_string(getpid()) + "/exe", dir,
                               {{"GTEST_FILTER", "RunExitCleanup.DISABLED_MainThreadEndsFirst"},
                                {"GTEST_ALSO_RUN_DISABLED_TESTS", "1"}});
    for (double until = monotonicSeconds() + 600;
         viewProcess(child.pid).state != 'Z' && monotonicSeconds() < until;)
        sleepSeconds(0.001);
    RunResult result = finishProgram(child, 0);
    EXPECT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.status, 7);
}

TEST_F(RunChildren, SignalsAreSeenCaughtPendingAndDelivered)
{
    // The shell catches SIGUSR1 once its trap is set; SIGUSR2 is blocked
    // by nothing and ends it.
    Child child = startProgram(
        script("trap 'echo got >&2' USR1\nwhile :; do :; done"), dir, {});
    for (double until = monotonicSeconds() + 60;
         !(viewProcess(child.pid).caught & signalBit(SIGUSR1)) && monotonicSeconds() < until;)
        sleepSeconds(0.01);
    ProcessView view = viewProcess(child.pid);
    EXPECT_TRUE(view.exists);
    EXPECT_TRUE(view.caught & signalBit(SIGUSR1));
    EXPECT_FALSE(view.caught & signalBit(SIGUSR2));
    kill(child.pid, SIGUSR1);
    EXPECT_TRUE(waitForDelivery(child, SIGUSR1, 60));
    kill(child.pid, SIGUSR2);
    EXPECT_TRUE(waitForEnd(child, 10, 60));
    RunResult result = finishProgram(child, 60);
    EXPECT_EQ(result.signal, SIGUSR2);
    EXPECT_FALSE(viewProcess(child.pid).exists) << "a reaped child is still seen";
}

}
