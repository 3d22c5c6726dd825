// The motion arithmetic on the x87 unit (-m32 -mfpmath=387), where every
// operation would be rounded to a 64-bit significand unless the program
// narrows the unit to double precision before main runs. Built without any
// test framework, since only the 32-bit C++ runtime is at hand.

#include "Math.h"
#include "MotionTable.h"

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

int failures = 0;
int checks = 0;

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

}

int main()
{
#if !defined(__i386__) || FLT_EVAL_METHOD != 2
    std::printf("FAIL: this test must be built for the x87 unit (-m32 -mfpmath=387)\n");
    return 1;
#endif
    Math math;
    // elapsed is formed as the main loop forms it, one addition per moving
    // frame, and the sprite is moved along with it.
    double elapsed = 0.0;
    int x = 580, y = 50;
    int landedAfter = -1;
    const MotionRow* row = motionTable;
    const MotionRow* end = motionTable + sizeof motionTable / sizeof motionTable[0];
    for (int k = 0; k <= 690; ++k) {
        double distance = math.distance(2.5, elapsed);
        double fall = math.fallDistance(9.8, elapsed);
        if (row != end && row->additions == k) {
            expectSame("elapsed", k, elapsed, row->elapsed);
            expectSame("distance", k, distance, row->distance);
            expectSame("fall distance", k, fall, row->fallDistance);
            expectEqual("distance step", int(distance), row->distanceSteps);
            expectEqual("fall step", int(fall), row->fallSteps);
            ++row;
        }
        x -= int(distance);
        y += int(fall);
        elapsed += 0.001;
        if (y > 340 && landedAfter < 0)
            landedAfter = k + 1;
    }
    expectEqual("table rows reached", long(row - motionTable), long(end - motionTable));
    expectEqual("moving frames to the landing", landedAfter, 691);
    expectEqual("landing column", x, 289);
    expectEqual("landing row", y, 341);
    std::printf("%d passed, %d failed\n", checks - failures, failures);
    return failures == 0 ? 0 : 1;
}
