#!/bin/sh
# Captures the landed frame from a real run in an X server into
# docs/screenshot.png:  tools/screenshot.sh [BUILD_DIR]
# Needs xvfb, xdotool, x11-utils and imagemagick.
set -e
cd "$(dirname "$0")/.."
build=${1:-build}
out=$(pwd)/docs/screenshot.png
display=:$((90 + $$ % 100))
Xvfb "$display" -noreset -nolisten tcp -screen 0 640x480x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $program $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    xdpyinfo -display "$display" >/dev/null 2>&1 && break
    sleep 0.1
done
export DISPLAY=$display
(cd "$build" && exec ./zembrolt) &
program=$!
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
echo "wrote $out"
