// SPDX-License-Identifier: MIT
// Built, never run: a unit may take the display's guard and the X library
// together, with Xlib's Display still the X connection.
#include "display/DisplayGuard.h"

#include <X11/Xlib.h>

#include <type_traits>

static_assert(std::is_same<Display, _XDisplay>::value, "Display is Xlib's connection");
static_assert(std::is_class<DisplayGuard>::value, "the guard keeps its own name");
