// SPDX-License-Identifier: MIT
#include "Math.h"
#include "MotionTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

std::uint64_t bits(double value)
{
    std::uint64_t out;
    std::memcpy(&out, &value, sizeof out);
    return out;
}

// The time as the main loop forms it: 0.0 plus one rounded addition of
// 0.001 per moving frame.
double elapsedAfter(int additions)
{
    double elapsed = 0.0;
    for (int i = 0; i < additions; ++i)
        elapsed += 0.001;
    return elapsed;
}

TEST(MathMotionFormulas, MatchTheTableBitForBit)
{
    Math math;
    for (const MotionRow& row : motionTable) {
        SCOPED_TRACE(::testing::Message() << row.additions << " additions");
        double elapsed = elapsedAfter(row.additions);
        EXPECT_EQ(bits(elapsed), bits(row.elapsed)) << elapsed;
        double distance = math.distance(2.5, elapsed);
        double fall = math.fallDistance(9.8, elapsed);
        EXPECT_EQ(bits(distance), bits(row.distance)) << distance;
        EXPECT_EQ(bits(fall), bits(row.fallDistance)) << fall;
        EXPECT_EQ(int(distance), row.distanceSteps);
        EXPECT_EQ(int(fall), row.fallSteps);
    }
}

TEST(MathMotionFormulas, FallDistanceSquaresTheTimeFirst)
{
    // After 400 additions: square 0.16000000000000025, times 9.8 is
    // 1.5680000000000025, halved 0.7840000000000013. Multiplying 9.8 by the
    // time first would give 0.7840000000000011.
    Math math;
    double elapsed = elapsedAfter(400);
    volatile double square = elapsed * elapsed;
    EXPECT_EQ(bits(square), bits(0.16000000000000025));
    EXPECT_EQ(bits(math.fallDistance(9.8, elapsed)), bits(0.7840000000000013));
    volatile double timeFirst = 9.8 * elapsed;
    EXPECT_EQ(bits(timeFirst * elapsed * 0.5), bits(0.7840000000000011));
    // After 3 additions the two orders differ in the last bit as well.
    EXPECT_EQ(bits(math.fallDistance(9.8, elapsedAfter(3))), bits(4.41e-05));
}

TEST(MathMotionFormulas, ZeroTimeGivesZeroWhateverTheRate)
{
    Math math;
    for (double rate : {0.0, 2.5, 9.8, -3.0, 1e300}) {
        EXPECT_EQ(math.distance(rate, 0.0), 0.0);
        EXPECT_EQ(math.fallDistance(rate, 0.0), 0.0);
    }
}

TEST(MathMotionFormulas, TruncatedStepsOverTheWholeFall)
{
    // Over the times the main loop passes, the horizontal step is 0 up to
    // 399 additions and 1 from 400 on; the vertical step is 0 up to 451, 1
    // from 452 to 638 and 2 from 639 on.
    Math math;
    double elapsed = 0.0;
    for (int k = 0; k <= 690; ++k) {
        SCOPED_TRACE(::testing::Message() << k << " additions");
        EXPECT_EQ(int(math.distance(2.5, elapsed)), k < 400 ? 0 : 1);
        EXPECT_EQ(int(math.fallDistance(9.8, elapsed)), k < 452 ? 0 : k < 639 ? 1 : 2);
        elapsed += 0.001;
    }
}

}
