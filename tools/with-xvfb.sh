#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command with DISPLAY set to an Xvfb of its own, started with
# -noreset (SDL 1.2 connects twice while starting) and stopped afterwards:
#   tools/with-xvfb.sh WIDTHxHEIGHT COMMAND [ARG...]
# Xvfb picks a display number that is free and writes it once it takes
# connections (-displayfd), however long that takes on a busy machine.
# It runs in a session of its own, so that Ctrl+C in the terminal reaches
# the command only (Zembrolt's first one ends only the animation); this
# script waits for the command, whatever signals come, and then stops the
# server. It names the display on standard error, and exits with the
# command's status.
set -e
size=$1
shift
command -v Xvfb >/dev/null 2>&1 ||
    { echo "with-xvfb.sh: Xvfb is not installed: install the xvfb package" >&2; exit 1; }
dir=$(mktemp -d)
setsid Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${size}x24" 3>"$dir/display" \
    >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$dir"' EXIT
while ! grep -q '[0-9]' "$dir/display" 2>/dev/null; do
    kill -0 "$xvfb" 2>/dev/null || { echo "with-xvfb.sh: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
# Caught here, these end this script only after the command, which gets
# them with their usual effect (a signal caught by the shell is not caught
# in what it starts).
trap : INT TERM HUP
display=:$(head -n 1 "$dir/display")
# Named for a second command to reach the same server.
echo "with-xvfb.sh: Xvfb on DISPLAY=$display" >&2
status=0
DISPLAY=$display "$@" || status=$?
exit "$status"
