// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_PRINTABLE_H
#define ZEMBROLT_PRINTABLE_H

#include <string>

// text with every byte that a terminal would act on written out as \xHH:
// control characters (a newline among them), DEL, C1 controls and bytes
// that are not valid UTF-8; a backslash is doubled. Printable ASCII and
// valid UTF-8 stay as they are, so the line reads as the names are, and
// pasted into the shell's $'...' quoting gives the bytes back.
std::string printable(const std::string& text);

#endif
