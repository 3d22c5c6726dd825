#!/bin/sh
# Builds the frame benchmark and runs it on the dummy driver and in an Xvfb
# of its own, for the installed SDL 1.2 and for sdl12-compat side by side:
#   tools/bench.sh [FRAMES]
set -e
cd "$(dirname "$0")/.."
tools/ensure-packages.sh cmake make g++ pkg-config libsdl1.2-dev libgtest-dev libsdl2-2.0-0 \
    valgrind xvfb x11-utils
compat=$(tools/fetch-sdl12-compat.sh build/sdl12-compat) || compat=""
cmake -S . -B build -DZEMBROLT_BENCH=ON -DZEMBROLT_COMPAT_DIR="$compat" >/dev/null
cmake --build build -j "$(nproc)" --target frame_bench
display=:$((150 + $$ % 100))
Xvfb "$display" -noreset -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    xdpyinfo -display "$display" >/dev/null 2>&1 && break
    sleep 0.1
done
DISPLAY=$display build/bench/frame_bench ${compat:+--compat "$compat"} --frames "${1:-2000}"
