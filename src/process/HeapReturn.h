// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_HEAP_RETURN_H
#define ZEMBROLT_HEAP_RETURN_H

// Large blocks go back to the system when they are freed.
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
