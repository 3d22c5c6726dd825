// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_CONNECTION_SIGNAL_H
#define ZEMBROLT_CONNECTION_SIGNAL_H

// SIGIO on a display's connection: however SDL is spending its time (in a
// blocking call, or spinning), a signal reaches the program when something
// comes on the connection, or when it ends. One connection at a time.

// Calls handler, as the handler of SIGIO (unblocked for it), whenever
// something can be read from the descriptor, and once now for what came
// before. Gives false if
// the kernel takes no such watch on it.
bool signalWhenReadable(int descriptor, void (*handler)(int));

// Ends signalWhenReadable's watch on the descriptor. Safe in a signal
// handler.
void stopSignallingWhenReadable(int descriptor);

// A connection of the program's own that nothing ever comes on but its
// end: when it ends, the program ends at once with line (a whole line),
// status 1. The line is copied.
void endWhenConnectionCloses(int descriptor, const char* line);
void stopWatchingConnection();

// Whether the connection watched by endWhenConnectionCloses has closed;
// if so, ends the program with its line. Safe in a signal handler: for a
// crash inside a library that the display's going brought about.
void endIfWatchedConnectionClosed();

#endif
