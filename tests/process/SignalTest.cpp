// SPDX-License-Identifier: MIT
// SIGINT and SIGTERM as quit requests, on the dummy driver: many runs of
// the real program, each given a pair of signals at random moments once it
// has set up, the first while the animation loop spins and the second in
// the wait loop.
// The first must end only the animation and the second the program, with
// status 0, however the signals fall against SDL's event queue. A handler
// that touches SDL's queue from the signal deadlocks against the main
// thread polling it, and such a run never ends.
//
// Nothing here waits on the clock alone: the kernel keeps one pending
// signal of a kind, so a second SIGTERM sent before the program has run
// past the first would merge with it on a busy machine. Each signal is
// sent once the program has shown what it has done: its sprite read and
// closed (set-up reads it last; a watch on the file tells), the first
// signal delivered and its loop run on for a while since, as /proc shows.

#include "Run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <csignal>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <pthread.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// CPU time of the program's own loop after the first signal reached it:
// thousands of frames, each of which looks at the noted signal first.
const double ranOnSeconds = 0.1;
// Once the second signal has reached it, a program still running after
// this much CPU time spins in a loop that never ends.
const double spinningSeconds = 2.0;
// A program that sleeps this long with no CPU time gained, once signalled,
// is deadlocked: on the dummy driver its loops never sleep, and a program
// starved on a busy machine is runnable, not asleep.
const double asleepSeconds = 3;
// The bound for a batch whatever happens, far beyond what it takes on a
// loaded machine.
const double hangSeconds = 600;

enum class Stage { starting, firstSent, secondSent, done };

struct Pair {
    int first = 0, second = 0;     // the signals
    double before = 0, after = 0;  // random extra delays, seconds: before each signal
    Child child;
    Stage stage = Stage::starting;
    double waitUntil = 0;    // monotonic time of the next step
    double cpuMark = 0;      // CPU time when the last signal was delivered
    FreezeWatch watch;
    bool delivered = false;  // the last signal sent has reached it
    bool runningBetween = false;
    bool hung = false;
    std::string seen;  // the process as it was when it was called hung
    std::string problem;

    // True once delay has passed since the first call of the stage.
    bool delayOver(double now, double delay)
    {
        if (waitUntil == 0)
            waitUntil = now + delay;
        return now >= waitUntil;
    }

    // True once the signal sent last has reached the program; notes its CPU
    // time then.
    bool reached(const ProcessView& view, int signal)
    {
        if (!delivered && !(view.pending & signalBit(signal))) {
            delivered = true;
            cpuMark = view.cpuSeconds;
        }
        return delivered;
    }
};

// A fresh folder with the two bitmaps.
TempDir folderWithBitmaps()
{
    TempDir dir;
    copyFile(ZEMBROLT_DATA_DIR "/bg.bmp", dir + "/bg.bmp");
    copyFile(ZEMBROLT_DATA_DIR "/pleft.bmp", dir + "/pleft.bmp");
    return dir;
}

// The program reads pleft.bmp last in its set-up, and closes it: the kernel
// tells a watch on the file. What is left of set-up then (the sprite's
// conversion, its key and one blit) takes far less than this much CPU time,
// and a quit signal before the loops run ends the program at once.
const double setUpTailSeconds = 0.05;

class SpriteWatch {
public:
    // Made before the program starts, in a folder of that program's alone.
    explicit SpriteWatch(const std::string& dir) : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd < 0 || inotify_add_watch(fd, (dir + "/pleft.bmp").c_str(), IN_CLOSE_NOWRITE) < 0)
            ADD_FAILURE() << "cannot watch " << dir << "/pleft.bmp";
    }
    ~SpriteWatch() { close(fd); }
    SpriteWatch(const SpriteWatch&) = delete;
    SpriteWatch& operator=(const SpriteWatch&) = delete;

    // True once the program has read and closed the sprite.
    bool read()
    {
        char events[4096];
        if (!closed && fd >= 0 && ::read(fd, events, sizeof events) > 0)
            closed = true;
        return closed;
    }

private:
    int fd;
    bool closed = false;
};

// Waits until the child is past its set-up (the sprite read and closed, and
// the tail's CPU time used), has ended, or hangSeconds pass; gives what
// /proc showed last.
ProcessView waitPastSetUp(const Child& child, SpriteWatch& sprite)
{
    double until = monotonicSeconds() + hangSeconds;
    while (!hasEnded(child, viewProcess(child.pid)) && monotonicSeconds() < until && !sprite.read())
        sleepSeconds(0.002);
    waitForCpu(child, setUpTailSeconds, hangSeconds);
    return viewProcess(child.pid);
}

TEST(SignalQuit, EveryPairEndsTheAnimationThenTheProgram)
{
    const int runs = 160;
    const int atOnce = 8;
    const int signals[] = {SIGTERM, SIGINT};
    std::mt19937 random(20261218);
    std::uniform_real_distribution<double> before(0.0, 0.08), after(0.0, 0.05);

    int ended = 0;
    for (int start = 0; start < runs; start += atOnce) {
        std::vector<Pair> batch;
        for (int i = start; i < start + atOnce && i < runs; ++i) {
            Pair pair;
            pair.first = signals[i % 2];
            pair.second = signals[i / 2 % 2];
            pair.before = before(random);
            pair.after = after(random);
            batch.push_back(pair);
        }
        double hangAt = monotonicSeconds() + hangSeconds;
        // A folder and a watch on its sprite for each program.
        std::vector<TempDir> dirs;
        std::vector<std::unique_ptr<SpriteWatch>> sprites;
        for (Pair& pair : batch) {
            dirs.push_back(folderWithBitmaps());
            sprites.push_back(std::make_unique<SpriteWatch>(dirs.back()));
            pair.child = startProgram(ZEMBROLT_PROGRAM, dirs.back(), {{"SDL_VIDEODRIVER", "dummy"}});
        }

        // Step every program of the batch through its stages together.
        for (bool busy = true; busy; sleepSeconds(0.001)) {
            busy = false;
            double now = monotonicSeconds();
            for (size_t p = 0; p < batch.size(); ++p) {
                Pair& pair = batch[p];
                if (pair.stage == Stage::done)
                    continue;
                busy = true;
                ProcessView view = viewProcess(pair.child.pid);
                if (hasEnded(pair.child, view)) {
                    if (pair.stage != Stage::secondSent)
                        pair.problem = "ended before the second signal";
                    pair.stage = Stage::done;
                    continue;
                }
                bool frozen = pair.watch.frozen(view, now, asleepSeconds);
                if ((frozen && pair.stage != Stage::starting) || now > hangAt) {
                    pair.hung = true;
                    pair.seen = "in stage " + std::to_string(int(pair.stage)) + ", threads " +
                                describeProcessTree(pair.child.pid);
                    pair.stage = Stage::done;
                    continue;
                }
                switch (pair.stage) {
                case Stage::starting:
                    if (!sprites[p]->read())
                        break;
                    if (pair.cpuMark == 0)
                        pair.cpuMark = view.cpuSeconds;
                    if (view.cpuSeconds - pair.cpuMark < setUpTailSeconds ||
                        !pair.delayOver(now, pair.before))
                        break;
                    kill(pair.child.pid, pair.first);
                    pair.stage = Stage::firstSent;
                    pair.waitUntil = 0;
                    break;
                case Stage::firstSent:
                    if (!pair.reached(view, pair.first) ||
                        view.cpuSeconds - pair.cpuMark < ranOnSeconds ||
                        !pair.delayOver(now, pair.after))
                        break;
                    pair.runningBetween = true;
                    kill(pair.child.pid, pair.second);
                    pair.stage = Stage::secondSent;
                    pair.delivered = false;
                    break;
                case Stage::secondSent:
                    if (pair.reached(view, pair.second) &&
                        view.cpuSeconds - pair.cpuMark >= spinningSeconds) {
                        pair.problem = "still running after 2 s of CPU time since the second signal";
                        pair.stage = Stage::done;
                    }
                    break;
                case Stage::done:
                    break;
                }
            }
        }

        for (Pair& pair : batch) {
            RunResult result = finishProgram(pair.child, 0);
            SCOPED_TRACE(::testing::Message()
                         << "signals " << pair.first << " then " << pair.second << ", "
                         << pair.before << " s and " << pair.after << " s of extra delay");
            EXPECT_EQ(pair.problem, "");
            EXPECT_FALSE(pair.hung) << "hung: asleep with no CPU time gained, or the batch took "
                                    << hangSeconds << " s; " << pair.seen;
            EXPECT_TRUE(pair.runningBetween) << "the first signal ended the program";
            EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.errors, "");
            ended += result.exited && result.status == 0 && pair.problem.empty() && !pair.hung;
        }
    }
    EXPECT_EQ(ended, runs);
}

// Started with SIGINT ignored, as a shell starts a background job of a
// script: it stays ignored, and SIGTERM still quits it in two stages.
// Two SIGTERMs, the second once the first has been taken in: the first
// must end only the animation.
void quitInTwoStages(const Child& child)
{
    for (int stage = 0; stage < 2; ++stage) {
        kill(child.pid, SIGTERM);
        waitForDelivery(child, SIGTERM, hangSeconds);
        if (stage == 0) {
            EXPECT_TRUE(waitForCpu(child, ranOnSeconds, hangSeconds))
                << "the first SIGTERM ended it";
        }
    }
}

// Quits it in two stages, and expects it to end as a quit ends it: status
// 0, and no line.
void expectItQuitsInTwoStages(Child& child)
{
    quitInTwoStages(child);
    RunResult result = finishProgram(child, hangSeconds);
    EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, "");
}

TEST(SignalQuit, IgnoredInterruptStaysIgnored)
{
    TempDir dir = folderWithBitmaps();
    SpriteWatch sprite(dir);
    writeScript(dir + "/start", "trap '' INT\nexec '" ZEMBROLT_PROGRAM "'");

    Child child = startProgram(dir + "/start", dir, {{"SDL_VIDEODRIVER", "dummy"}});
    ProcessView view = waitPastSetUp(child, sprite);
    EXPECT_FALSE(view.caught & signalBit(SIGINT)) << "SIGINT is caught";

    kill(child.pid, SIGINT);
    kill(child.pid, SIGINT);
    EXPECT_TRUE(waitForCpu(child, ranOnSeconds, hangSeconds)) << "SIGINT ended it";
    expectItQuitsInTwoStages(child);
}

}

// Once the window is open, SIGALRM is as the parent left it: the set-up
// watch's handler is gone, and no alarm of its stays armed. Left at its
// default action, a SIGALRM ends the program, as it ends any; ignored or
// blocked, it stays so, and SIGTERM still quits in two stages.
TEST(SignalSetUpWatchEnd, SigalrmIsAsTheParentLeftIt)
{
    enum class Left { byDefault, ignored, blocked };
    for (Left left : {Left::byDefault, Left::ignored, Left::blocked}) {
        SCOPED_TRACE(left == Left::byDefault ? "default" : left == Left::ignored ? "ignored" : "blocked");
        TempDir dir = folderWithBitmaps();
        SpriteWatch sprite(dir);
        writeScript(dir + "/start", std::string(left == Left::ignored ? "trap '' ALRM\n" : "") +
                                        "exec '" ZEMBROLT_PROGRAM "'");
        // The mask goes through fork and exec; the test's own is put back.
        sigset_t alarmOnly, before;
        sigemptyset(&alarmOnly);
        sigaddset(&alarmOnly, SIGALRM);
        pthread_sigmask(left == Left::blocked ? SIG_BLOCK : SIG_UNBLOCK, &alarmOnly, &before);
        Child child = startProgram(dir + "/start", dir, {{"SDL_VIDEODRIVER", "dummy"}});
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        ProcessView view = waitPastSetUp(child, sprite);
        EXPECT_FALSE(view.caught & signalBit(SIGALRM)) << "SIGALRM is still caught";
        EXPECT_EQ(bool(view.blocked & signalBit(SIGALRM)), left == Left::blocked)
            << "SIGALRM is blocked as it was not, or not as it was";
        kill(child.pid, SIGALRM);
        if (left == Left::byDefault) {
            // Ended by it at once: a program that runs its loop on this
            // long after it never will end by it.
            const bool ranOn = waitForCpu(child, spinningSeconds, hangSeconds);
            EXPECT_FALSE(ranOn) << "still running, " << spinningSeconds
                                << " s of CPU time after SIGALRM";
            RunResult result = finishProgram(child, ranOn ? 0 : hangSeconds);
            EXPECT_EQ(result.signal, SIGALRM) << "exited " << result.exited << " with status "
                                              << result.status << ": " << result.errors;
            continue;
        }
        EXPECT_TRUE(waitForCpu(child, ranOnSeconds, hangSeconds)) << "SIGALRM ended it";
        expectItQuitsInTwoStages(child);
    }
}

// SIGSEGV, SIGBUS and SIGFPE end the program by that signal, as they end
// any program, however far it has got: classic SDL's own handler for them
// would call SDL_Quit from inside the signal, which freezes the program
// when the signal lands in the middle of a flip. No core is written.
class SignalFatal : public ::testing::TestWithParam<int> {};

TEST_P(SignalFatal, EndsItByThatSignal)
{
    const int signal = GetParam();
    TempDir dir = folderWithBitmaps();
    SpriteWatch sprite(dir);
    writeScript(dir + "/start", "ulimit -c 0\nexec '" ZEMBROLT_PROGRAM "'");
    // A sanitizer's runtime, where there is one, reports these signals
    // itself: here they are the program's to end by.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string noReports = "handle_segv=0:handle_sigbus=0:handle_sigfpe=0";
    Child child = startProgram(dir + "/start", dir,
                               {{"SDL_VIDEODRIVER", "dummy"},
                                {"ASAN_OPTIONS", (asan && *asan ? std::string(asan) + ":" : "") + noReports},
                                {"UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1:" + noReports}});
    waitPastSetUp(child, sprite);
    // Well into the animation loop.
    EXPECT_TRUE(waitForCpu(child, ranOnSeconds, hangSeconds));
    kill(child.pid, signal);
    // Ended by it at once: a program that runs its loop on this long after
    // it never will end by it (a handler that returns without raising it
    // again leaves the program running).
    const bool ranOn = waitForCpu(child, spinningSeconds, hangSeconds);
    EXPECT_FALSE(ranOn) << "still running, " << spinningSeconds << " s of CPU time after the signal";
    RunResult result = finishProgram(child, ranOn ? 0 : hangSeconds);
    EXPECT_FALSE(result.timedOut && !ranOn) << "it froze";
    EXPECT_EQ(result.signal, signal) << (result.exited ? "exited with status " +
                                                             std::to_string(result.status)
                                                       : "");
    // Sent by a process, it is no crash: nothing is said of it.
    EXPECT_EQ(result.errors, "");
}

// A crash inside SDL, where the program can guard nothing (SDL2 2.26
// crashed so in its Wayland keymap handling, in SDL_PollEvent): one line
// says what crashed and where, and it still ends by the signal. Here the
// input preload's SDL_PollEvent reads address 0x10 in the 100th drain.
TEST(SignalCrash, InsideSdlEndsWithOneLineThatSaysWhatCrashed)
{
    TempDir dir = folderWithBitmaps();
    writeScript(dir + "/start", "ulimit -c 0\nexec '" ZEMBROLT_PROGRAM "'");
    // The sanitizers' runtimes would report the fault themselves, and
    // refuse a library loaded ahead of theirs.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = "handle_segv=0:verify_asan_link_order=0";
    RunResult result = runProgram(dir + "/start", dir,
                                  {{"SDL_VIDEODRIVER", "dummy"},
                                   {"LD_PRELOAD", ZEMBROLT_PRELOAD},
                                   {"ZEMBROLT_CRASH_DRAIN", "100"},
                                   {"ASAN_OPTIONS", (asan && *asan ? std::string(asan) + ":" : "") + options},
                                   {"UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1:handle_segv=0"}},
                                  hangSeconds);
    EXPECT_FALSE(result.exited) << "exited with status " << result.status;
    EXPECT_EQ(result.signal, SIGSEGV);
    const std::string preload = ZEMBROLT_PRELOAD;
    EXPECT_EQ(result.errors, "zembrolt: crashed inside SDL_PollEvent, in " +
                                 preload.substr(preload.rfind('/') + 1) +
                                 ": SIGSEGV (invalid memory access at 0x10)\n");
}

INSTANTIATE_TEST_SUITE_P(Crashes, SignalFatal, ::testing::Values(SIGSEGV, SIGBUS, SIGFPE),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// Started with SIGQUIT ignored (a script's background job under some
// shells, nohup-like wrappers): it stays ignored, as the caller meant.
TEST(SignalQuit, IgnoredSigquitStaysIgnored)
{
    TempDir dir = folderWithBitmaps();
    SpriteWatch sprite(dir);
    writeScript(dir + "/start", "trap '' QUIT\nexec '" ZEMBROLT_PROGRAM "'");
    Child child = startProgram(dir + "/start", dir, {{"SDL_VIDEODRIVER", "dummy"}});
    waitPastSetUp(child, sprite);
    kill(child.pid, SIGQUIT);
    EXPECT_TRUE(waitForCpu(child, ranOnSeconds, hangSeconds)) << "SIGQUIT ended it";
    quitInTwoStages(child);
    RunResult result = finishProgram(child, hangSeconds);
    EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
    EXPECT_EQ(result.status, 0);
}
