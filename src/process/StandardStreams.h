// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_STANDARD_STREAMS_H
#define ZEMBROLT_STANDARD_STREAMS_H

// Standard input, output and error, open whatever the caller left closed.
//
// Started with one of them closed (a script's 2>&-), the next file the
// process opens takes its number: the X connection would become
// descriptor 2, and the program's one-line errors, or a library's warning,
// would be written into it and hang the program in the X server's protocol.
// Call first thing in main: each closed one is opened on /dev/null.
void openStandardStreams();

#endif
