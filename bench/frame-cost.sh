#!/bin/sh
# SPDX-License-Identifier: MIT
# The cost of the real program's frame, held against the least SDL code that
# draws the same frame, in instructions counted by callgrind (which repeat
# exactly, where times do not):
#   frame-cost.sh PROGRAM FRAME_BENCH INPUT_PRELOAD DATA_DIR LIMIT
# The program runs on the dummy driver for a fixed number of frames, however
# long valgrind takes over them: the input preload sends one quit request
# in the drain of its last frame and one in the wait loop's first drain.
# The instructions inside Engine::draw, divided by the frames it drew, are
# compared with those of the benchmark's bare frame: two blits and a flip on
# surfaces set up as the program sets them up. Fails when the program's
# frame costs more than LIMIT times as much.
set -e
program=$1 bench=$2 preload=$3 data=$4 limit=$5
frames=${ZEMBROLT_COST_FRAMES:-100}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$data/bg.bmp" "$data/pleft.bmp" "$dir"
cd "$dir"
export SDL_VIDEODRIVER=dummy

# The largest "Collected" in a callgrind log: SDL2 may fork helpers, each
# reporting a count of its own.
collected() {
    sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$1" | sort -n | tail -n 1
}

LD_PRELOAD=$preload ZEMBROLT_SPACE=up ZEMBROLT_QUIT_DRAINS="$((frames - 1)) $frames" \
    valgrind --tool=callgrind --compress-strings=no --callgrind-out-file="$dir/program.%p" \
    --toggle-collect='Engine::draw()' "$program" 2>program.log ||
    { echo "the program failed under callgrind:"; cat program.log; exit 1; }
programCost=$(collected program.log)
drawn=$(awk '/^cfn=Engine::draw\(\)/ { getline; sub("calls=", "", $1); n += $1 } END { print n + 0 }' \
    program.*)

leastFrames=200
valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='*leastSdlFrames*' \
    "$bench" --measure --frames "$leastFrames" --only least 2>least.log >/dev/null ||
    { echo "the least frame failed under callgrind:"; cat least.log; exit 1; }
leastCost=$(collected least.log)

if [ -z "$programCost" ] || [ -z "$leastCost" ] || [ "$drawn" != "$frames" ] || [ "$leastCost" -eq 0 ]; then
    echo "no usable counts: program $programCost over $drawn frames (not $frames), least frame $leastCost"
    tail -n 20 program.log least.log
    exit 1
fi
awk -v p="$programCost" -v f="$drawn" -v l="$leastCost" -v lf="$leastFrames" -v limit="$limit" '
BEGIN {
    perFrame = p / f; least = l / lf; ratio = perFrame / least
    printf "program: %d frames, %.0f instructions per frame\n", f, perFrame
    printf "least SDL frame: %.0f instructions per frame\n", least
    printf "ratio %.4f (limit %s)\n", ratio, limit
    exit ratio > limit
}'
