// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_FATAL_H
#define ZEMBROLT_FATAL_H

// The program's one way to give up: one line on standard error, kept one
// line that a terminal shows as it is, and exit status 1.

#include <string>

// How the process ends after the line.
enum class Ending {
    // exit(): the exit handlers run, and SDL_Quit closes the window.
    withExitHandlers,
    // _exit(): nothing more runs. For a handler called with the X library's
    // lock held, or from a signal, where SDL_Quit would wait for a server
    // that is gone.
    atOnce,
};

// Writes line (a whole line, with its newline) and ends the process with
// status 1. A pipe whose reader has gone gives no SIGPIPE, so that the
// status stays 1. With Ending::atOnce, safe in a signal handler.
[[noreturn]] void die(const char* line, Ending ending = Ending::withExitHandlers);

// Writes line as die does, and goes on: for a handler that then ends the
// process its own way. Safe in a signal handler.
void writeLine(const char* line);

// Where die writes its line: standard error, unless a step that takes a
// library's words off standard error for a moment says where it is
// meanwhile (and gives -1 back to return to it).
void writeLinesTo(int descriptor);

// The line for a set-up step that failed: "zembrolt: WHAT: WHY", with both
// made printable.
std::string failureLine(const std::string& what, const std::string& why);

// Set-up failures end the program the way SDL's own test programs do: that
// line, then status 1 (SDL_Quit runs from atexit and closes the window).
[[noreturn]] void failed(const std::string& what, const std::string& why);

#endif
