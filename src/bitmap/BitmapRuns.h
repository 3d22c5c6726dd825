// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BITMAP_RUNS_H
#define ZEMBROLT_BITMAP_RUNS_H

// The rules for run-length data, which only its commands can show.

#include "BitmapLayout.h"

#include <string>

// Whether the run-length data may be handed to SDL: data holds the first
// layout.pixelBytes bytes of it. True with used set to the bytes up to and
// including its end-of-bitmap, and inRows to whether every run and move
// keeps to its row; or false with why set.
bool checkRuns(const unsigned char* data, const BitmapLayout& layout, long long& used,
               bool& inRows, std::string& why);

#endif
