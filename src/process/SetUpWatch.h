// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_SET_UP_WATCH_H
#define ZEMBROLT_SET_UP_WATCH_H

// The watch over the display's set-up. While the display is being opened
// (between watchDisplaySetUp and doneWithDisplaySetUp), a process that
// gains no CPU time for 10 s is waiting on a display that does not answer
// (a listener that accepts and stays silent, a stopped X server, a stuck
// forwarder): it then ends with line (a whole line, in which "{waited}"
// becomes the seconds waited since the watch began), status 1. A process
// that is only starved on a busy machine still gains CPU time, and waits
// on. The watch looks with SIGALRM, unblocked for it; a SIGALRM that its
// own alarm did not send is no look, and once it ends SIGALRM is as the
// caller left it (default, ignored or blocked).
void watchDisplaySetUp(const char* line);
void doneWithDisplaySetUp();

#endif
