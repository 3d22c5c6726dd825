// SIGINT and SIGTERM as quit requests, on the dummy driver: many runs of
// the real program, each given a pair of signals at random moments once it
// has set up, the first while the animation loop spins and the second in
// the wait loop.
// The first must end only the animation and the second the program, with
// status 0, however the signals fall against SDL's event queue. A handler
// that touches SDL's queue from the signal deadlocks against the main
// thread polling it, and such a run never ends.

#include "Run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <signal.h>

namespace {

// True once the process has a handler of its own for both signals, read
// from the SigCgt mask in /proc: before that a signal would simply kill it.
bool catchesQuitSignals(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0) {
            unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            auto bit = [](int signal) { return 1ULL << (signal - 1); };
            return (mask & bit(SIGINT)) && (mask & bit(SIGTERM));
        }
    return false;
}

// True once the process has read at least this many bytes through read():
// past the two bitmaps, it has finished its set-up and spins in its loops,
// so that a signal lands there and not in SDL's start-up.
bool hasRead(int pid, unsigned long long bytes)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string line;
    while (std::getline(io, line))
        if (line.rfind("rchar:", 0) == 0)
            return std::stoull(line.substr(6)) >= bytes;
    return false;
}

struct Pair {
    int first, second;        // the signals
    double before, gap;       // seconds: after the handlers are in, between the two
    Child child;
    double firstAt = 0, secondAt = 0;
    bool runningBetween = false;
};

TEST(QuitSignals, EveryPairEndsTheAnimationThenTheProgram)
{
    std::string dir = makeTempDir();
    copyFile(ZEMBROLT_DATA_DIR "/bg.bmp", dir + "/bg.bmp");
    copyFile(ZEMBROLT_DATA_DIR "/pleft.bmp", dir + "/pleft.bmp");

    const int runs = 160;
    const int atOnce = 8;
    const int signals[] = {SIGTERM, SIGINT};
    std::mt19937 random(20261218);
    std::uniform_real_distribution<double> before(0.0, 0.08), gap(0.25, 0.5);
    const unsigned long long bitmapBytes =
        readFile(dir + "/bg.bmp").size() + readFile(dir + "/pleft.bmp").size();

    int ended = 0;
    for (int start = 0; start < runs; start += atOnce) {
        std::vector<Pair> batch;
        for (int i = start; i < start + atOnce && i < runs; ++i)
            batch.push_back(Pair{signals[i % 2], signals[i / 2 % 2], before(random), gap(random),
                                 Child{}});
        double t0 = monotonicSeconds();
        for (Pair& pair : batch)
            pair.child = startProgram(ZEMBROLT_PROGRAM, dir, {{"SDL_VIDEODRIVER", "dummy"}});
        // Wait until every program has its handlers in and has loaded its
        // bitmaps, then schedule both signals of each pair from that moment.
        for (Pair& pair : batch) {
            double until = monotonicSeconds() + 20;
            while (!(catchesQuitSignals(pair.child.pid) && hasRead(pair.child.pid, bitmapBytes)) &&
                   isRunning(pair.child) && monotonicSeconds() < until)
                pause(0.002);
            double now = monotonicSeconds() - t0;
            pair.firstAt = now + pair.before;
            pair.secondAt = pair.firstAt + pair.gap;
        }
        bool sentAll = false;
        for (int round = 0; !sentAll; ++round) {
            sentAll = true;
            double now = monotonicSeconds() - t0;
            for (Pair& pair : batch) {
                if (pair.firstAt > 0 && now >= pair.firstAt) {
                    kill(pair.child.pid, pair.first);
                    pair.firstAt = -1;
                } else if (pair.firstAt < 0 && pair.secondAt > 0 && now >= pair.secondAt) {
                    pair.runningBetween = isRunning(pair.child);
                    kill(pair.child.pid, pair.second);
                    pair.secondAt = -1;
                }
                sentAll = sentAll && pair.secondAt < 0;
            }
            pause(0.001);
        }
        for (Pair& pair : batch) {
            RunResult result = finishProgram(pair.child, 5);
            SCOPED_TRACE(::testing::Message()
                         << "signals " << pair.first << " then " << pair.second << ", "
                         << pair.before << " s in, " << pair.gap << " s apart");
            EXPECT_TRUE(pair.runningBetween) << "the first signal ended the program";
            EXPECT_FALSE(result.timedOut) << "still running 5 s after the second signal";
            EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.errors, "");
            ended += result.exited && result.status == 0;
        }
    }
    EXPECT_EQ(ended, runs);
    removeTree(dir);
}

}
