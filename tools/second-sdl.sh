#!/bin/sh
# SPDX-License-Identifier: MIT
# The SDL 1.2 to run the tests against besides the installed one:
#   tools/second-sdl.sh DIR
# With classic SDL 1.2.15 installed, unpacks sdl12-compat into DIR and
# prints the folder that holds its library (status 0). With sdl12-compat
# installed, as on Debian 13, where classic SDL no longer exists, there is
# no second one: says so in one line and exits with status 3. Any other
# failure exits with another non-zero status.
version=$(pkg-config --modversion sdl 2>/dev/null) ||
    { echo "second-sdl.sh: pkg-config finds no SDL 1.2" >&2; exit 1; }
# sdl12-compat numbers itself from 1.2.50 on: the program's header says
# from which patch.
first=$(sed -n 's/^const int sdl12CompatFirstPatch = \([0-9][0-9]*\);$/\1/p' \
    "$(dirname "$0")/../src/display/SdlImplementation.h")
[ -n "$first" ] ||
    { echo "second-sdl.sh: src/display/SdlImplementation.h gives no first patch of sdl12-compat" >&2; exit 1; }
patch=${version##*.}
if [ "$patch" -ge "$first" ] 2>/dev/null; then
    echo "The installed SDL 1.2 is sdl12-compat $version; classic SDL 1.2.15 cannot be had beside it, so each SDL test runs once, on sdl12-compat." >&2
    exit 3
fi
exec "$(dirname "$0")/fetch-sdl12-compat.sh" "$1"
