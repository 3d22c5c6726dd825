// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_WAYLAND_SOCKET_H
#define ZEMBROLT_WAYLAND_SOCKET_H

// The program's own connections to the Wayland compositor that SDL uses,
// made without libwayland, for the seat query and the watch.

#include <string>

// A connection of the program's own to the compositor, non-blocking; -1
// where there is none to reach, with failure set to the connect's errno,
// or ENAMETOOLONG for a path longer than a socket's may be (0 where there
// was nothing to connect to). Sets name to the
// compositor's. A compositor handed over as an open socket
// (WAYLAND_SOCKET) has no name to connect to again.
int connectToCompositor(std::string& name, int* failure = nullptr);

// What is wrong with the descriptor that WAYLAND_SOCKET hands over, which
// libwayland takes as it stands for its connection to the compositor:
// SDL2 crashes on a file, a pipe or a socket whose other end has closed,
// and takes a descriptor that is not open, or no number at all, for no
// display. Empty where it is a connected socket, or WAYLAND_SOCKET is
// unset.
std::string handedOverSocketFault();

#endif
