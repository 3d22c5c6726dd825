// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BITMAP_RUN_PLACEMENT_H
#define ZEMBROLT_BITMAP_RUN_PLACEMENT_H

// How this SDL's BMP reader places 4-bit runs that begin or end inside a
// byte (runsSplitBytes). The format places them by the pixel; SDL 3's
// reader (under sdl12-compat and sdl2-compat) places them by the byte,
// drawing a run of an odd length one pixel longer and whatever follows it
// a pixel off.
enum class RunPlacement {
    byPixel,
    byByte,
    // The check's own load failed: this SDL reads no run-length data, or
    // something else went wrong. Either way nothing says it reads them
    // right.
    unknown,
};

// Asked of SDL once, with a file of four pixels, and remembered.
RunPlacement sdlRunPlacement();

#endif
