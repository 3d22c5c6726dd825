// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BITMAP_CHECK_H
#define ZEMBROLT_BITMAP_CHECK_H

// What may be handed to SDL 1.2's BMP reader. SDL trusts the header it
// reads: some bit depths crash classic SDL, and a large declared size makes
// either SDL allocate and decode for as long as the file asks. These checks
// look at the file and its header first, and say why not, in words for the
// user, or give an empty string when SDL may read it.

#include <SDL.h>

#include <string>

// The largest image the program takes, in pixels: 4096 x 3072, which holds
// a 4K UHD picture (3840 x 2160) and any 4:3 one up to 4096 wide. Only the
// window's 640 x 480 is ever shown. While SDL loads, converts and (for the
// sprite, on classic SDL) run-length encodes an image it holds up to about
// 13 bytes a pixel, and sdl12-compat decodes one-pixel runs at about 40 ns
// each: two images at this bound stay within about 170 MB and about a
// second of set-up.
const long long largestImagePixels = 4096LL * 3072;

// Why the file by this name must not be opened as a bitmap: it is there but
// is not a regular file (a directory, a named pipe, a device, ...), which
// SDL would fail on late or wait on for ever. Otherwise an empty string,
// with bytes set to the file's size, or to -1 when it cannot be told (a
// missing file is left for SDL to report when it opens it).
std::string fileProblem(const char* file, long long& bytes);

// Why the BMP that starts at the stream's current position, and runs for
// bytes bytes (-1: to the end of the stream), must not be given to SDL.
// Leaves the stream where it found it.
std::string bitmapProblem(SDL_RWops* stream, long long bytes);

#endif
