// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_ERROR_LINE_H
#define ZEMBROLT_ERROR_LINE_H

// The one line that a failure prints on standard error, kept one line that
// a terminal shows as it is.

#include <cstddef>
#include <string>

// text with every byte that a terminal would act on written out as \xHH:
// control characters (a newline among them), DEL, C1 controls and bytes
// that are not valid UTF-8; a backslash is doubled. Printable ASCII and
// valid UTF-8 stay as they are, so the line reads as the names are, and
// pasted into the shell's $'...' quoting gives the bytes back.
std::string printable(const std::string& text);

// Writes the bytes to standard error, all of them unless it fails. A pipe
// whose reader has gone gives an error here, never SIGPIPE, so that the
// program's exit status stays its own. Safe in a signal handler.
void writeErrorLine(const char* text, size_t length);

#endif
