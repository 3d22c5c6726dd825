// SPDX-License-Identifier: MIT
#include "Math.h"

double Math::distance(double velocity, double time)
{
    return velocity * time;
}

double Math::fallDistance(double acceleration, double time)
{
    // The square first: multiplying the acceleration by the time twice
    // gives a different last bit for many times.
    double square = time * time;
    double product = square * acceleration;
    return product * 0.5;
}
