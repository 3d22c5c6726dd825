#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command with DISPLAY set to an Xvfb of its own, started with
# -noreset (SDL 1.2 connects twice while starting) and stopped afterwards:
#   tools/with-xvfb.sh WIDTHxHEIGHT COMMAND [ARG...]
# Xvfb picks a display number that is free and writes it once it takes
# connections (-displayfd), however long that takes on a busy machine.
set -e
size=$1
shift
dir=$(mktemp -d)
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${size}x24" 3>"$dir/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$dir"' EXIT
while ! grep -q '[0-9]' "$dir/display" 2>/dev/null; do
    kill -0 "$xvfb" 2>/dev/null || { echo "with-xvfb.sh: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
DISPLAY=:$(head -n 1 "$dir/display") "$@"
