// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_MATH_H
#define ZEMBROLT_MATH_H

// The two distance formulas of the fall. Stateless: every result depends on
// the arguments alone. Both are kept out of line so that each multiplication
// is one rounded double operation wherever the caller is compiled.
class Math {
public:
    // Distance covered at a constant speed: velocity * time.
    double distance(double velocity, double time);

    // Distance fallen from rest under a constant acceleration:
    // ((time * time) * acceleration) * 0.5, in exactly that order.
    double fallDistance(double acceleration, double time);
};

#endif
