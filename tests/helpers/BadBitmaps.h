// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_TESTS_BAD_BITMAPS_H
#define ZEMBROLT_TESTS_BAD_BITMAPS_H

// Damaged and hostile bitmap files, each with a piece of the one line that
// the program must refuse it with: for the set-up tests on this machine,
// and for the same files given to a build for another architecture.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

struct BadFile {
    const char* name;
    std::function<std::string()> bytes;
    const char* reason;  // a piece of the message that says what is wrong
};

inline void PrintTo(const BadFile& f, std::ostream* out)
{
    *out << f.name;
}

const std::vector<BadFile>& badFiles();

// The rows that the set-up tests run the whole program on: one for each
// kind of file that made an SDL crash, allocate or decode for long.
const std::vector<std::string>& endToEndBadFileNames();

#endif
