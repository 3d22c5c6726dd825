// SPDX-License-Identifier: MIT
// The costliest bitmaps that the program's bounds let through.

#include "Bench.h"

#include "Bitmap.h"
#include "bitmap/BitmapLimits.h"
#include "Run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Run-length data that spends the whole allowance: encoded runs of 255
// pixels up to the decoded-pixel allowance, then four-byte moves up to the
// byte allowance.
std::string spendingTheAllowance(int width, int height, bool fourBit)
{
    const long long allowedBytes = runLengthAllowedBytes(width, height);
    const long long allowedPixels = runLengthAllowedPixels(width, height);
    std::string runs;
    // The loops below fill the string almost to this size, so reserving it avoids repeated copying
    // as it grows.
    runs.reserve(size_t(allowedBytes));
    // Each pass adds two bytes that decode to 255 pixels: an allowance of 1000 pixels takes three
    // runs, 765 pixels. Asking for four free bytes keeps two for the end mark.
    for (long long decoded = 0; decoded + 255 <= allowedPixels && runs.size() + 4 <= size_t(allowedBytes);
         decoded += 255)
        runs += std::string("\xff\x01", 2);
    // A move of 0 columns and 0 rows uses up input without painting or leaving the bitmap. Six
    // bytes are asked for, four for the move and two for the end mark: from 10 bytes with 20
    // allowed, it stops at 18.
    while (runs.size() + 6 <= size_t(allowedBytes))
        runs += std::string("\0\2\0\0", 4);
    // The end-of-bitmap mark. The explicit length is needed because the text begins with a zero
    // byte, which would otherwise end the string at once.
    runs += std::string("\0\1", 2);
    return fourBit ? bmpRunLength4(width, height, runs) : bmpRunLength8(width, height, runs);
}

}

// The costliest bitmaps inside the program's bounds, each given as both
// files: set-up time, peak memory and instructions of the whole program on
// each SDL.
void boundCosts(const std::string& scripted, const Libraries& libraries)
{
    const int width = 4096, height = 3072;
    // Neighbours always differ, so no stretch of keyed or visible pixels is longer than one: (0,
    // 0) is visible, (1, 0) and (0, 1) are keyed.
    auto alternating = [](int x, int y) { return (x + y) % 2 ? keyColor : Rgb{60, 120, 180}; };
    auto alternatingIndex = [](int x, int y) { return (x + y) % 2; };
    // The order must match alternatingIndex: index 1 is the key colour, so the palette bitmaps
    // show the same pattern as the deeper ones.
    const std::vector<Rgb> twoColours{{60, 120, 180}, keyColor};
    struct Kind {
        const char* name;
        // A function rather than the bytes themselves, so that a bitmap is built only when its
        // file is written. The 32-bit one alone has 48 MiB of pixels.
        std::function<std::string()> bytes;
    };
    const Kind kinds[] = {
        {"4096 x 3072, 32-bit, every other pixel keyed",
         [&] { return bmpAtDepth(32, width, height, {}, alternatingIndex, alternating); }},
        {"1280 x 960, 24-bit",
         [&] { return bmpAtDepth(24, 1280, 960, {}, alternatingIndex, alternating); }},
        {"2896 x 2172, 24-bit",
         [&] { return bmpAtDepth(24, 2896, 2172, {}, alternatingIndex, alternating); }},
        {"4096 x 3072, 16-bit, every other pixel keyed",
         [&] { return bmpAtDepth(16, width, height, {}, alternatingIndex, alternating); }},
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
                 // Two bytes for each pixel, a count of 1 and then the index, so the pixels take
                 // 24 MiB where the 8-bit form without runs would take 12.
                 for (int x = 0; x < width; ++x)
                     runs += std::string(1, '\1') + char(x % 2);
                 // Ends the row; the end-of-bitmap mark is added once, after the last row.
                 runs += std::string("\0\0", 2);
             }
             return bmpRunLength8(width, height, runs + std::string("\0\1", 2));
         }},
        {"192 x 65535, RLE8, whole allowance",
         [] { return spendingTheAllowance(192, 65535, false); }},
        {"4096 x 3072, RLE8, whole allowance",
         [] { return spendingTheAllowance(4096, 3072, false); }},
        {"16383 x 768, RLE8, whole allowance",
         [] { return spendingTheAllowance(16383, 768, false); }},
        {"4096 x 3072, RLE4, whole allowance",
         [] { return spendingTheAllowance(4096, 3072, true); }},
    };
    const size_t kindCount = sizeof kinds / sizeof kinds[0];
    std::string dir = makeTempDir();
    auto folder = [&](size_t kind) { return dir + "/" + std::to_string(kind); };
    for (size_t k = 0; k < kindCount; ++k) {
        capture("mkdir -p '" + folder(k) + "'");
        writeFile(folder(k) + "/bg.bmp", kinds[k].bytes());
        // A hard link gives the second name to the same data, so the large file is written only
        // once.
        if (link((folder(k) + "/bg.bmp").c_str(), (folder(k) + "/pleft.bmp").c_str()) != 0) {
            std::perror("bound cost: cannot link pleft.bmp to bg.bmp");
            std::exit(1);
        }
        // The counting runs start inside this folder and name the script by its relative path, so
        // it must exist before they do.
        writeFile(folder(k) + "/script", "quit 0\nquit 1\n");
    }

    // Counted first, as many at once as there are CPUs: callgrind is slow,
    // and counts the same on a busy machine.
    std::vector<std::string> counting;
    for (size_t k = 0; k < kindCount; ++k)
        for (size_t l = 0; l < libraries.size(); ++l) {
            // Runs for different libraries share a folder and overlap, so each needs output names
            // of its own. The table below rebuilds the same names to read the counts: library 1 in
            // folder 3 has 3/count1, 3/count1.memory and 3/count1.file.
            std::string tag = folder(k) + "/count" + std::to_string(l);
            // The profile itself is thrown away; the count is later read from the text that
            // valgrind prints, hence both streams go to the tag file.
            counting.push_back("cd '" + folder(k) + "' && env " +
                               environmentFor(libraries[l].second, "dummy") +
                               " ZEMBROLT_SCRIPT=script ZEMBROLT_TRACE='" + tag +
                               ".trace' valgrind --tool=callgrind --vgdb=no "
                               "--callgrind-out-file=/dev/null '" +
                               scripted + "' >'" + tag + "' 2>&1");
            // The floor, from memory and from the file.
            for (const char* from : {"memory", "file"})
                counting.push_back("cd '" + folder(k) + "' && env " +
                                   environmentFor(libraries[l].second, "dummy") +
                                   " ZEMBROLT_LOAD=" + from +
                                   " valgrind --tool=callgrind --vgdb=no "
                                   "--callgrind-out-file=/dev/null '" ZEMBROLT_PLAIN_LOAD "' >'" +
                                   tag + "." + from + "' 2>&1");
        }
    std::printf("\nCounting the instructions of the costliest bitmaps under callgrind...\n");
    // Puts the heading out before the progress lines, which go to stderr.
    std::fflush(stdout);
    // Returns after the counting runs have ended, so their files are complete and they take no CPU
    // time from the timed runs below.
    runInParallel(counting, "callgrind, costliest bitmaps");

    std::printf("\nThe costliest bitmaps the program takes, as both files (dummy driver;"
                " set-up and one frame):\n\n");
    std::printf("(against the plain load of the same files: SDL_LoadBMP and the conversion,"
                " or from memory)\n\n");
    std::printf("| %-44s | %-20s | %6s | %10s | %9s | %11s | %14s | %11s | %9s |\n", "bitmap",
                "SDL", "status", "set-up, ms", "peak, MiB", "/ plain peak", "instructions",
                "/ in memory", "/ by file");
    // A rule spans its column and the space on either side, so the 44-character bitmap column gets
    // 46 dashes.
    std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(46, '-').c_str(),
                std::string(22, '-').c_str(), std::string(8, '-').c_str(),
                std::string(12, '-').c_str(), std::string(11, '-').c_str(),
                std::string(14, '-').c_str(), std::string(16, '-').c_str(),
                std::string(13, '-').c_str(), std::string(11, '-').c_str());
    for (size_t k = 0; k < kindCount; ++k) {
        for (size_t l = 0; l < libraries.size(); ++l) {
            std::vector<double> times, peaks;
            int status = -1;
            // One run after another, so that they do not slow each other. The table shows the
            // median time, the highest peak and the status of the last run.
            for (int run = 0; run < 3; ++run) {
                SetupCost cost = runScripted(scripted, folder(k), libraries[l].second, "dummy",
                                             "quit 0\nquit 1\n");
                times.push_back(cost.milliseconds);
                peaks.push_back(cost.peakMiB);
                status = cost.status;
            }
            // The floor's peak, where this SDL reads the files at all.
            double plainPeak = 0;
            for (int run = 0; run < 3; ++run) {
                RunResult plain = runProgram(ZEMBROLT_PLAIN_LOAD, folder(k),
                                             {{"SDL_VIDEODRIVER", "dummy"},
                                              {"LD_LIBRARY_PATH", libraries[l].second}},
                                             120);
                // plain_load exits with 0 only after presenting its frame. If no run gets that
                // far, plainPeak stays 0 and the ratios are left out.
                if (plain.exited && plain.status == 0)
                    plainPeak = std::max(plainPeak, plain.peakMiB);
            }
            const std::string tag = folder(k) + "/count" + std::to_string(l);
            const long long instructions = callgrindInstructions(readFile(tag));
            const long long inMemory = callgrindInstructions(readFile(tag + ".memory"));
            const long long byFile = callgrindInstructions(readFile(tag + ".file"));
            const double peak = *std::max_element(peaks.begin(), peaks.end());
            // Gives "-" unless both figures are positive, which also avoids dividing by zero when
            // there is no count: 150 and 100 with two digits give "1.50".
            auto ratio = [](double a, double b, int digits) {
                char text[32] = "-";
                if (a > 0 && b > 0)
                    std::snprintf(text, sizeof text, "%.*f", digits, a / b);
                return std::string(text);
            };
            // The ratios mean something only when both programs loaded the bitmap; a refusal would
            // otherwise be compared with a full load.
            const bool floorLoads = status == 0 && plainPeak > 0;
            // The strings made inside the call live until printf returns, so passing their c_str()
            // is valid.
            std::printf("| %-44s | %-20s | %6d | %10.0f | %9.1f | %11s | %14lld | %11s | %9s |\n",
                        kinds[k].name, libraries[l].first.c_str(), status, median(times), peak,
                        floorLoads ? ratio(peak, plainPeak, 2).c_str() : "-", instructions,
                        floorLoads ? ratio(double(instructions), double(inMemory), 3).c_str() : "-",
                        floorLoads ? ratio(double(instructions), double(byFile), 3).c_str() : "-");
        }
    }
    // Comes after the last row, because each row still reads its count files and runs programs in
    // these folders.
    removeTree(dir);
}
