#!/bin/sh
# SPDX-License-Identifier: MIT
# Records the fall from a real run in an X server into docs/fall.gif:
#   tools/record-fall.sh [BUILD_DIR]
# The program runs on sdl12-compat, which draws a few hundred frames a
# second in Xvfb, so that the fall lasts long enough to be captured (on
# classic SDL it is over in about half a second). The window is grabbed
# with xwd as fast as it goes from the Space press to the landing; repeated
# pictures are dropped and the rest played at 25 frames a second.
# Needs xvfb, xdotool, x11-apps and imagemagick.
set -e
cd "$(dirname "$0")/.."
if [ -z "$ZEMBROLT_IN_XVFB" ]; then
    ZEMBROLT_IN_XVFB=1 exec tools/with-xvfb.sh 640x480 "$0" "$@"
fi
build=$(cd "${1:-build}" && pwd)
out=$(pwd)/docs/fall.gif
compat=$(tools/fetch-sdl12-compat.sh "$build/sdl12-compat")
work=$(mktemp -d)
(cd "$build" && LD_LIBRARY_PATH=$compat exec ./zembrolt) &
program=$!
# End the program before the X server goes: SDL2 spins for ever in its
# shutdown when the server has gone first.
trap 'kill $program 2>/dev/null && wait $program; rm -rf "$work"' EXIT
xdotool search --sync --name '^Zembrolt$' >/dev/null
xdotool mousemove 320 240
sleep 1
# A second of the figure at rest, then the fall.
xwd -root -silent >"$work/rest.xwd"
xdotool keydown space
start=$(date +%s)
n=0
changed=0
same=0
# Until the figure has moved and then stood still for 30 pictures in a row.
while [ $(($(date +%s) - start)) -lt 20 ]; do
    n=$((n + 1))
    frame=$work/$(printf 'f%05d' "$n").xwd
    xwd -root -silent >"$frame"
    [ "$n" = 10 ] && xdotool keyup space
    if cmp -s "$frame" "${previous:-$work/rest.xwd}"; then
        same=$((same + 1))
    else
        changed=1
        same=0
    fi
    previous=$frame
    [ "$changed" = 1 ] && [ "$same" -ge 30 ] && break
done
# Drop repeats, keep the order.
previous=""
kept=0
for frame in "$work"/f*.xwd; do
    if [ -n "$previous" ] && cmp -s "$frame" "$previous"; then
        rm "$frame"
    else
        previous=$frame
        kept=$((kept + 1))
    fi
done
# The frames are named f00000.xwd on, so the last in the glob is the last.
for last in "$work"/f*.xwd; do :; done
convert -delay 100 "$work/rest.xwd" -delay 4 "$work"/f*.xwd -delay 200 "$last" -loop 0 \
    -layers Optimize "$out"
echo "wrote $out: $kept pictures of the fall, $(wc -c <"$out") bytes"
