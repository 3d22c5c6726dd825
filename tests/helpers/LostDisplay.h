// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_TESTS_LOST_DISPLAY_H
#define ZEMBROLT_TESTS_LOST_DISPLAY_H

// The end of a program whose display goes under it, for the X server's
// tests and the Wayland compositor's.

#include "Run.h"
#include "XScreen.h"

#include <gtest/gtest.h>

#include <functional>

// Time a program ending on its own may take, in its own CPU time, after
// the event: far more than an orderly end takes, far less than a spin.
const double endingCpuSeconds = 1.0;

// Loses the display under the running program (lose kills the X server or
// the compositor, named by lost): the program must end at once, with
// status 1, and never spin on, its CPU time after the loss staying below
// endingCpuSeconds. Gives how it ended, for the caller to check its line.
inline RunResult expectItEndsOnTheLoss(Child& program, const std::function<void()>& lose,
                                       const char* lost)
{
    const double cpuBefore = viewProcess(program.pid).cpuSeconds;
    lose();
    const bool spun = waitForCpu(program, endingCpuSeconds, hangSeconds);
    EXPECT_FALSE(spun) << "still running, with " << endingCpuSeconds
                       << " s of CPU time since " << lost << " died";
    const double cpuAfter = viewProcess(program.pid).cpuSeconds;
    RunResult result = finishProgram(program, spun ? 0 : hangSeconds);
    EXPECT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.status, 1);
    EXPECT_LT(cpuAfter - cpuBefore, endingCpuSeconds);
    return result;
}

#endif
