// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_HEAP_RETURN_H
#define ZEMBROLT_HEAP_RETURN_H

// Large blocks go back to the system when they are freed.
//
// What a user would see without it: with pictures of their own of a few
// megapixels, a peak memory a fifth higher (a pair of 2896 x 2172 pictures
// peaks at 116 MiB in place of 98 on classic SDL, 97 in place of 78 on
// sdl12-compat; docs/performance.md); with the 640 x 480 pictures that
// come with the program, no difference. The setup_cost benchmark's
// SetupCost.PeakMemoryWithinFivePerCentOfSdlLoadBmp holds it.
//
// glibc serves a block of 128 KiB or more with its own mapping, which free
// unmaps; but freeing such a block raises that threshold to the block's
// size (up to 32 MiB), and the larger blocks after it then come from the
// heap, which keeps their space once they are freed. Loading a bitmap frees
// the file's copy and SDL's first surface before the next are made, so with
// the threshold raised the program would hold the space of both images'
// steps at once: 10 to 45 MiB above a plain load of the same files. Call
// first thing in main: the threshold then stays where it starts.
void returnLargeBlocks();

#endif
