// SPDX-License-Identifier: MIT
// A dynamic initialiser in a file linked before the formulas: it computes
// with the floating-point unit as it is set when the program's initialisers
// start. On the x87 unit its sum is right only if the double-precision
// setting has already run.

#include "EarlyInit.h"

namespace {

double addThousandths(int times)
{
    // Read through a volatile so that the compiler cannot fold the sum; the
    // running sum stays in a register, where the unit's precision shows.
    volatile double step = 0.001;
    double each = step;
    double sum = 0.0;
    for (int i = 0; i < times; ++i)
        sum += each;
    return sum;
}

}

const double earlySum = addThousandths(400);
