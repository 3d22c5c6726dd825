// SPDX-License-Identifier: MIT
// The costliest bitmaps that the program's bound lets through.

#include "Bench.h"

#include "Bitmap.h"
#include "Run.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// The costliest bitmaps inside the program's bounds, each given as both
// files: set-up time and peak memory of the whole program on each SDL.
void boundCosts(const std::string& scripted, const Libraries& libraries)
{
    const int width = 4096, height = 3072;
    auto alternating = [](int x, int y) { return (x + y) % 2 ? keyColor : Rgb{60, 120, 180}; };
    auto alternatingIndex = [](int x, int y) { return (x + y) % 2; };
    const std::vector<Rgb> twoColours{{60, 120, 180}, keyColor};
    struct Kind {
        const char* name;
        std::function<std::string()> bytes;
    };
    const Kind kinds[] = {
        {"4096 x 3072, 32-bit, every other pixel keyed",
         [&] { return bmpAtDepth(32, width, height, {}, alternatingIndex, alternating); }},
        {"4096 x 3072, 1-bit, every other pixel keyed",
         [&] { return bmpAtDepth(1, width, height, twoColours, alternatingIndex, alternating); }},
        {"16383 x 768, 8-bit",
         [&] { return bmpAtDepth(8, 16383, 768, twoColours, alternatingIndex, alternating); }},
        {"4096 x 3072, run-length, no runs",
         [&] { return bmpRunLength8(width, height, std::string("\0\1", 2)); }},
        {"4096 x 3072, run-length, one-pixel runs",
         [&] {
             std::string runs;
             for (int y = 0; y < height; ++y) {
                 for (int x = 0; x < width; ++x)
                     runs += std::string(1, '\1') + char(x % 2);
                 runs += std::string("\0\0", 2);
             }
             return bmpRunLength8(width, height, runs + std::string("\0\1", 2));
         }},
    };
    std::printf("\nThe costliest bitmaps the program takes, as both files (dummy driver):\n\n");
    std::printf("| %-44s | %-20s | %6s | %14s | %14s |\n", "bitmap", "SDL", "status",
                "set-up, ms", "peak, MiB");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(22, '-').c_str(),
                std::string(8, '-').c_str(), std::string(16, '-').c_str(),
                std::string(16, '-').c_str());
    std::string dir = makeTempDir();
    for (const Kind& kind : kinds) {
        std::string bytes = kind.bytes();
        writeFile(dir + "/bg.bmp", bytes);
        writeFile(dir + "/pleft.bmp", bytes);
        for (const auto& library : libraries) {
            std::vector<double> times, peaks;
            int status = -1;
            for (int run = 0; run < 3; ++run) {
                SetupCost cost =
                    runScripted(scripted, dir, library.second, "dummy", "quit 0\nquit 1\n");
                times.push_back(cost.milliseconds);
                peaks.push_back(cost.peakMiB);
                status = cost.status;
            }
            std::printf("| %-44s | %-20s | %6d | %14.0f | %14.0f |\n", kind.name,
                        library.first.c_str(), status, median(times),
                        *std::max_element(peaks.begin(), peaks.end()));
        }
    }
    removeTree(dir);
}
