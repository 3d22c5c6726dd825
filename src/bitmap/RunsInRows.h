// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BITMAP_RUNS_IN_ROWS_H
#define ZEMBROLT_BITMAP_RUNS_IN_ROWS_H

// Run-length data rewritten so that every SDL that reads it draws it
// alike, as other decoders do.
//
// Encoders write runs past the end of a row: ImageMagick's cover each
// row's padding (a row of 3 pixels holds 4), and GIMP's 4-bit rows take a
// pixel more at some odd widths (3, 11). The format gives those pixels no
// place, and each SDL draws them into the next row in its own way; SDL 3
// also places 4-bit runs that end inside a byte a pixel off. The rewrite
// drops every pixel past a row's end, whether of a run, of an absolute
// run or of a move, and gives 8-bit runs whatever the file's depth; it
// ends the data at the image's top, past which no SDL draws.

#include "BitmapLayout.h"

#include <vector>

// Appends to out the 8-bit run-length data, ending in its end-of-bitmap,
// that draws data (the used bytes of checked run-length data, up to and
// including its end-of-bitmap) as the format places it.
void runsInRows(const unsigned char* data, long long used, const BitmapLayout& layout,
                std::vector<unsigned char>& out);

#endif
