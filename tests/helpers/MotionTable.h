// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_TESTS_MOTION_TABLE_H
#define ZEMBROLT_TESTS_MOTION_TABLE_H

// The motion time after a number of additions of 0.001 to 0.0, each sum
// rounded to double, the two distances at that time for the main loop's
// constants, and their truncations. Each double is written as the shortest
// decimal that reads back as it, so the literals are the exact values.
struct MotionRow {
    int additions;
    double elapsed;
    double distance;
    int distanceSteps;
    double fallDistance;
    int fallSteps;
};

static const MotionRow motionTable[] = {
    {0, 0.0, 0.0, 0, 0.0, 0},
    {1, 0.001, 0.0025, 0, 4.9000000000000005e-06, 0},
    {3, 0.003, 0.0075, 0, 4.41e-05, 0},
    {399, 0.3990000000000003, 0.9975000000000007, 0, 0.7800849000000012, 0},
    {400, 0.4000000000000003, 1.0000000000000007, 1, 0.7840000000000013, 0},
    {451, 0.45100000000000035, 1.1275000000000008, 1, 0.9966649000000015, 0},
    {452, 0.45200000000000035, 1.1300000000000008, 1, 1.0010896000000016, 1},
    {638, 0.6380000000000005, 1.595000000000001, 1, 1.994515600000003, 1},
    {639, 0.6390000000000005, 1.597500000000001, 1, 2.000772900000003, 2},
    {690, 0.6900000000000005, 1.7250000000000012, 1, 2.3328900000000035, 2},
};

#endif
