// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BITMAP_LIMITS_H
#define ZEMBROLT_BITMAP_LIMITS_H

// Every limit that the program sets on a bitmap, in one place. The format
// allows far larger files than SDL 1.2 can hold or decode in time: SDL
// trusts the header it reads, and allocates and decodes for as long as
// the file asks.

// The largest image the program takes, in pixels: 4096 x 3072, which holds
// a 4K UHD picture (3840 x 2160) and any 4:3 one up to 4096 wide. Only the
// window's 640 x 480 is ever shown. While SDL loads, converts and (for the
// sprite, on classic SDL) run-length encodes an image it holds up to about
// 13 bytes a pixel: a pair of images at this bound peaks at 158 MiB (make
// bench on SDL 3, 157 on SDL2; docs/performance.md).
// A build may set another bound (-DZEMBROLT_LARGEST_IMAGE_PIXELS=...).
#ifndef ZEMBROLT_LARGEST_IMAGE_PIXELS
#define ZEMBROLT_LARGEST_IMAGE_PIXELS (4096LL * 3072)
#endif
const long long largestImagePixels = ZEMBROLT_LARGEST_IMAGE_PIXELS;

// An SDL 1.2 surface keeps its pitch in 16 bits, and every image ends up
// converted to the 32-bit display format: 16383 pixels is the widest row
// that fits.
const long long widestImage = 16383;

// SDL 1.2 blits and clips a whole image through an SDL_Rect, whose height
// is 16 bits.
const long long tallestImage = 65535;

// The allowance for run-length data of an image of width x rows: a plain
// encoder writes at most two bytes a pixel (one-pixel runs) and an end of
// line for each row, and never decodes more than a row's worth of overrun.
inline long long runLengthAllowedBytes(long long width, long long rows)
{
    return 2 * (width * rows + 2 * rows + 16);
}
inline long long runLengthAllowedPixels(long long width, long long rows)
{
    return width * rows + 256 * rows + 16;
}

#endif
