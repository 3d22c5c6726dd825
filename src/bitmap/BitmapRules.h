// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BITMAP_RULES_H
#define ZEMBROLT_BITMAP_RULES_H

// What may be handed to SDL 1.2's BMP reader. SDL trusts the header it
// reads: some bit depths crash classic SDL, a large declared size makes
// either SDL allocate and decode for as long as the file asks, and the two
// SDLs read some valid layouts differently. Each rule refuses one kind of
// file, with the reason in words for the user; a header that passes them
// all has a layout (BitmapLayout.h) that both SDLs read alike.

#include "BitmapHeader.h"

#include <string>
#include <vector>

// True when the header passes every rule; otherwise false, with why set
// to the reason of the first rule, in the order a reader meets the
// fields, that refuses it.
bool checkHeader(const BitmapHeader& header, std::string& why);

// What each rule refuses, in the order of checkHeader: the list that the
// documents give (a test holds the two alike).
std::vector<std::string> ruleSummaries();

// Whether the header gives bit-field masks that the program takes: bit
// fields declared at 16 or 32 bits, in any header but OS/2's, which uses
// the same numbers for other methods.
bool takesMasks(const BitmapHeader& header);

// The bytes of uncompressed pixels: each row padded to four bytes.
long long rowBytes(const BitmapHeader& header);

#endif
