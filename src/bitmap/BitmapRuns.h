// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BITMAP_RUNS_H
#define ZEMBROLT_BITMAP_RUNS_H

// The rules for run-length data, which only its commands can show.

#include "BitmapLayout.h"

#include <string>

// Whether the run-length data may be handed to SDL: data holds the first
// layout.pixelBytes bytes of it. True with used set to the bytes up to and
// including its end-of-bitmap; or false with why set.
bool checkRuns(const unsigned char* data, const BitmapLayout& layout, long long& used,
               std::string& why);

// Whether checked 4-bit run-length data (the used bytes that checkRuns
// found) has a run or a move that begins or ends between the two pixels of
// a byte: a run of an odd length, or a move across the row.
bool runsSplitBytes(const unsigned char* data, long long used);

#endif
