// SPDX-License-Identifier: MIT
// The real main.cpp and Math.cpp, with a recording Engine and the SDL calls
// that main makes answered here, so that the whole fall can be built for
// any CPU with no SDL at all: natively, for the 32-bit x87 unit and for
// 64-bit ARM. Space reads as down from the first frame and one quit request
// comes in the first drain of the wait loop. When main has returned and the
// exit handlers run SDL_Quit, the run is checked: all 691 moving frames at
// the positions the rules give, the landing at (289, 341), the formulas'
// table bit for bit with the time formed by repeated addition, and a
// dynamic initialiser linked before the program computing in double
// precision. The process ends with status 0 when every check holds.
//
// No test framework: only the C++ runtime is at hand for the foreign CPUs.

#include "EarlyInit.h"
#include "Engine.h"
#include "Math.h"
#include "MotionTable.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct Position {
    int x, y;
};

const int fallFrames = 691;
const long runawayDrains = 100000;

std::vector<Position> drawn;
// Every call, in order: I Engine::init, p the end of a drain, k the key
// snapshot, L Engine::moveLeft, D Engine::moveDown, d Engine::draw,
// y Engine::getY, P Engine::present.
std::string calls;
bool initialised = false;
long drains = 0;
long keyReads = 0;
long keyReadsOutOfPlace = 0;
bool lastPollEndedADrain = true;
std::deque<SDL_Event> queued;
Uint8 keys[SDLK_LAST];
int failures = 0;
int checks = 0;

// Static destructors run after the handlers that main registers: reaching
// this one means SDL_Quit was never run at exit.
struct QuitWatch {
    ~QuitWatch()
    {
        std::printf("FAIL: SDL_Quit did not run from the exit handlers\n");
        std::fflush(stdout);
        _exit(1);
    }
} quitWatch;

std::uint64_t bits(double value)
{
    std::uint64_t out;
    std::memcpy(&out, &value, sizeof out);
    return out;
}

void expectSame(const char* what, int additions, double got, double want)
{
    ++checks;
    if (bits(got) != bits(want)) {
        ++failures;
        std::printf("FAIL: %s after %d additions is %.17g, expected %.17g\n", what, additions, got,
                    want);
    }
}

void expectEqual(const char* what, long got, long want)
{
    ++checks;
    if (got != want) {
        ++failures;
        std::printf("FAIL: %s is %ld, expected %ld\n", what, got, want);
    }
}

// The row Engine::init starts the sprite at: 50 as the program has it, or,
// with ZEMBROLT_START_ROW=51, one lower, so that the fall passes through
// row 340 exactly (which must not end it) and lands on 342 in the same
// moving frame.
int startRow()
{
    const char* row = std::getenv("ZEMBROLT_START_ROW");
    return row ? std::atoi(row) : 50;
}

void checkPath()
{
    const int top = startRow();
    expectEqual("frames drawn", long(drawn.size()), fallFrames);
    Position at{580, top};
    for (int k = 0; k < int(drawn.size()) && k < fallFrames; ++k) {
        at.x -= k < 400 ? 0 : 1;
        at.y += k < 452 ? 0 : k < 639 ? 1 : 2;
        if (drawn[size_t(k)].x != at.x || drawn[size_t(k)].y != at.y) {
            std::printf("FAIL: moving frame %d drawn at (%d, %d), expected (%d, %d)\n", k,
                        drawn[size_t(k)].x, drawn[size_t(k)].y, at.x, at.y);
            ++failures;
            break;
        }
    }
    if (drawn.size() >= size_t(fallFrames)) {
        expectEqual("column after moving frame 689", drawn[689].x, 290);
        expectEqual("row after moving frame 689", drawn[689].y, top + 289);
        expectEqual("landing column", drawn[690].x, 289);
        expectEqual("landing row", drawn[690].y, top + 291);
    }
    // One drain per frame of the animation loop, then the wait loop's one.
    expectEqual("drains", drains, fallFrames + 1);
    // Each moving frame: the drain, the key snapshot, the horizontal move,
    // the vertical move, the redraw and the landing test, in that order.
    std::string expected = "I";
    for (int k = 0; k < fallFrames; ++k)
        expected += "pkLDdy";
    expected += "p";
    ++checks;
    if (calls != expected) {
        ++failures;
        size_t at = 0;
        while (at < calls.size() && at < expected.size() && calls[at] == expected[at])
            ++at;
        std::printf("FAIL: the calls differ from call %zu on: \"%s\" where \"%s\" belongs\n", at,
                    calls.substr(at, 12).c_str(), expected.substr(at, 12).c_str());
    }
    expectEqual("key reads", keyReads, fallFrames);
    expectEqual("key reads not right after a drain", keyReadsOutOfPlace, 0);
}

void checkFormulas()
{
    Math math;
    double elapsed = 0.0;
    const MotionRow* row = motionTable;
    const MotionRow* end = motionTable + sizeof motionTable / sizeof motionTable[0];
    for (int k = 0; k <= 690 && row != end; ++k) {
        if (row->additions == k) {
            double distance = math.distance(2.5, elapsed);
            double fall = math.fallDistance(9.8, elapsed);
            expectSame("elapsed", k, elapsed, row->elapsed);
            expectSame("distance", k, distance, row->distance);
            expectSame("fall distance", k, fall, row->fallDistance);
            expectEqual("distance step", int(distance), row->distanceSteps);
            expectEqual("fall step", int(fall), row->fallSteps);
            ++row;
        }
        elapsed += 0.001;
    }
    expectEqual("table rows reached", long(row - motionTable), long(end - motionTable));
    expectSame("sum in an earlier initialiser", 400, earlySum, 0.4000000000000003);
}

}

void Engine::init()
{
    initialised = true;
    calls += 'I';
    x = 580;
    y = startRow();
}

void Engine::draw()
{
    calls += 'd';
    drawn.push_back(Position{x, y});
}

void Engine::present()
{
    calls += 'P';
}

void Engine::moveLeft(int amount)
{
    calls += 'L';
    x -= amount;
}

void Engine::moveDown(int amount)
{
    calls += 'D';
    y += amount;
}

int Engine::getY() const
{
    calls += 'y';
    return y;
}

extern "C" int SDL_PollEvent(SDL_Event* event)
{
    if (drains == fallFrames && lastPollEndedADrain) {
        // The first drain of the wait loop brings the quit request.
        SDL_Event quit;
        std::memset(&quit, 0, sizeof quit);
        quit.type = SDL_QUIT;
        queued.push_back(quit);
    }
    lastPollEndedADrain = false;
    if (!queued.empty()) {
        *event = queued.front();
        queued.pop_front();
        return 1;
    }
    lastPollEndedADrain = true;
    calls += 'p';
    if (++drains > runawayDrains) {
        std::printf("FAIL: still polling after %ld drains\n", drains);
        _exit(3);
    }
    return 0;
}

extern "C" int SDL_PushEvent(SDL_Event* event)
{
    queued.push_back(*event);
    return 0;
}

extern "C" Uint8* SDL_GetKeyState(int* numkeys)
{
    if (numkeys)
        *numkeys = SDLK_LAST;
    // The snapshot of frame n belongs right after the n-th drain has ended.
    ++keyReads;
    calls += 'k';
    if (!lastPollEndedADrain || drains != keyReads)
        ++keyReadsOutOfPlace;
    keys[SDLK_SPACE] = 1;
    return keys;
}

// The clock stands still: the wait loop's first drain ends it, before any
// moment after the landing comes.
extern "C" Uint32 SDL_GetTicks(void)
{
    return 0;
}

// Registered by main with atexit: runs once main has returned.
extern "C" void SDL_Quit(void)
{
    expectEqual("Engine::init called", initialised, 1);
    checkPath();
    checkFormulas();
    std::printf("%d passed, %d failed\n", checks - failures, failures);
    std::fflush(stdout);
    _exit(failures == 0 ? 0 : 1);
}
