#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command with DISPLAY set to an Xvfb of its own, started with
# -noreset (SDL 1.2 connects twice while starting) and stopped afterwards:
#   tools/with-xvfb.sh WIDTHxHEIGHT COMMAND [ARG...]
set -e
size=$1
shift
display=:$((100 + $$ % 500))
Xvfb "$display" -noreset -nolisten tcp -screen 0 "${size}x24" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    xdpyinfo -display "$display" >/dev/null 2>&1 && break
    sleep 0.1
done
DISPLAY=$display "$@"
