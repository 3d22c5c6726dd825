// SPDX-License-Identifier: MIT
// A whole run of the real program, from exec to the exit.

#include "Bench.h"

#include <algorithm>
#include <cstdio>
#include <vector>

// Start-up and a whole run of the real main: Space at once, a quit after
// the landing; time from exec to the first frame presented, and peak
// resident memory.
void wholeRun(const std::string& scripted, const std::string& dir, const std::string& compat,
              const std::string& driver, Column& column)
{
    std::vector<double> startups;
    double peak = 0;
    for (int run = 0; run < 5; ++run) {
        SetupCost cost = runScripted(scripted, dir, compat, driver, "space 0 1\nquit 691\n");
        startups.push_back(cost.milliseconds);
        peak = std::max(peak, cost.peakMiB);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", median(startups));
    column.values["startup"] = text;
    std::snprintf(text, sizeof text, "%.1f", peak);
    column.values["rss"] = text;
}
