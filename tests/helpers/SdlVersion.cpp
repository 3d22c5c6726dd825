// SPDX-License-Identifier: MIT
// Prints which SDL 1.2 implementation and version this process has loaded,
// and what it stands on (see SdlStack.h): the suite's runs are told apart
// by what they really load, not by their names.

#include "SdlStack.h"

#include <cstdio>

int main()
{
    std::printf("%s\n", sdlStack().c_str());
    return 0;
}
