#!/bin/sh
# SPDX-License-Identifier: MIT
# Captures the landed frame from a real run in an X server into
# docs/screenshot.png:  tools/screenshot.sh [BUILD_DIR]
# Needs xvfb, xdotool, x11-utils and imagemagick.
set -e
cd "$(dirname "$0")/.."
if [ -z "$ZEMBROLT_IN_XVFB" ]; then
    ZEMBROLT_IN_XVFB=1 exec tools/with-xvfb.sh 640x480 "$0" "$@"
fi
build=${1:-build}
out=$(pwd)/docs/screenshot.png
(cd "$build" && exec ./zembrolt) &
program=$!
# End the program before the X server goes: SDL2 spins for ever in its
# shutdown when the server has gone first.
trap 'kill $program 2>/dev/null && wait $program' EXIT
xdotool search --sync --name '^Zembrolt$' >/dev/null
xdotool mousemove 320 240
sleep 0.5
xdotool keydown space
sleep 0.3
xdotool keyup space
# The fall takes under a second with classic SDL and a few with sdl12-compat.
sleep 8
import -window root "$out"
# A quit request after the landing ends the program.
kill "$program"
wait "$program" || true
echo "wrote $out"
