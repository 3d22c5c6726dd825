// SPDX-License-Identifier: MIT
#include "HeapReturn.h"

#include <malloc.h>

void returnLargeBlocks()
{
    // Setting it at all keeps glibc from moving it; 128 KiB is its default.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}
