// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_QUIET_OUTPUT_H
#define ZEMBROLT_QUIET_OUTPUT_H

#include <string>

// Left to choose with no display, classic SDL tries its terminal drivers,
// which draw on standard output (libcaca sets the terminal's title, its
// second screen and mouse reporting) before the program can refuse them.
// While a QuietOutput made with quiet true lives, standard output is
// /dev/null.
class QuietOutput {
public:
    explicit QuietOutput(bool quiet);
    ~QuietOutput() { restore(); }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

    // Gives standard output back now.
    void restore();

private:
    int saved = -1;
};

// While a HeldErrors made with hold true lives, what is written to
// standard error is kept, in memory, instead; the program's own line, if
// it gives up meanwhile, still goes to standard error. release() gives
// standard error back and says what was kept, for the caller to read or
// write out after all.
class HeldErrors {
public:
    explicit HeldErrors(bool hold);
    ~HeldErrors() { release(); }
    HeldErrors(const HeldErrors&) = delete;
    HeldErrors& operator=(const HeldErrors&) = delete;

    std::string release();

private:
    int saved = -1;
    int kept = -1;
};

#endif
