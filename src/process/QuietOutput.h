// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_QUIET_OUTPUT_H
#define ZEMBROLT_QUIET_OUTPUT_H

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

#endif
