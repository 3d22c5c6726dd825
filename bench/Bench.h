// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BENCH_BENCH_H
#define ZEMBROLT_BENCH_BENCH_H

// The three benchmarks that frame_bench runs, and what they share. Nothing
// here asserts a time: the figures are for reading.

#include <map>
#include <string>
#include <utility>
#include <vector>

// One column of the frame table: one SDL 1.2 on one video driver.
struct Column {
    std::string title;
    std::map<std::string, std::string> values;
};

// The SDL libraries measured: a name for the table (filled in from what a
// child reports it loaded) and the folder for LD_LIBRARY_PATH (empty: the
// installed SDL).
typedef std::vector<std::pair<std::string, std::string>> Libraries;

// Frame cost (FrameCost.cpp). measureFrames runs in a child, in a folder
// that holds the bitmaps, and prints key=value lines: the median time of
// each kind of frame, or with only set, just runs that kind for callgrind.
// countInstructions runs such a child under callgrind and returns the
// instructions counted inside the frames of one kind ("engine" or "least").
int measureFrames(int frames, const char* only);
long long countInstructions(const std::string& self, const std::string& dir,
                            const std::string& env, const char* kind, int frames);

// The costliest bitmaps the bound lets through, as both files: set-up time
// and peak memory of the whole program on each SDL (BoundCost.cpp).
void boundCosts(const std::string& scripted, const Libraries& libraries);

// Start-up and a whole run of the real main, into the column's "startup"
// and "rss" values (WholeRun.cpp).
void wholeRun(const std::string& scripted, const std::string& dir, const std::string& compat,
              const std::string& driver, Column& column);

// Shared helpers (BenchRun.cpp).
// Runs the rest of the benchmark in a child that leads a process group of
// its own, with TMPDIR set to a fresh work folder; returns in that child.
// The calling process waits for it, and however the benchmark ends (Ctrl+C,
// SIGTERM or SIGHUP to this process, or its own end) kills whatever is
// left in the group, removes the folder, and exits as the child did.
void guardBenchmark();
// Runs each shell command line, as many at once as there are CPUs to run
// them, printing a line on stderr as each one ends.
void runInParallel(const std::vector<std::string>& commands, const char* what);
double median(std::vector<double> values);
std::map<std::string, std::string> parseValues(const std::string& text);
// Runs a command line through the shell, returning what it printed on
// stdout and stderr together.
std::string capture(const std::string& command);
std::string environmentFor(const std::string& compat, const std::string& driver);
// What a measuring child reported it had loaded, with what it stands on
// ("sdl12-compat 1.2.78 on sdl2-compat 2.32.74 on SDL3 3.4.18").
std::string implementationOf(const std::string& stack);

// One run of the real main through the script shim, with bg.bmp and
// pleft.bmp already in dir and its input scripted: milliseconds from exec
// to the first frame presented (or to the exit, when set-up fails), peak
// resident MiB, and the exit status.
struct SetupCost {
    double milliseconds = 0;
    double peakMiB = 0;
    int status = -1;
};

SetupCost runScripted(const std::string& scripted, const std::string& dir,
                      const std::string& compat, const std::string& driver,
                      const std::string& script);

#endif
