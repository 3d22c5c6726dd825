#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes sure an SDL 1.2 development package is installed: either classic
# SDL 1.2 (libsdl1.2-dev) or sdl12-compat (libsdl1.2-compat-dev), whichever
# pkg-config finds. Only when there is neither is classic SDL installed.
command -v pkg-config >/dev/null 2>&1 || tools/ensure-packages.sh pkg-config || exit 1
pkg-config --exists sdl && exit 0
exec "$(dirname "$0")/ensure-packages.sh" libsdl1.2-dev
