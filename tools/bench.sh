#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the frame benchmark and runs it on the dummy driver and in an Xvfb
# of its own, for the installed SDL 1.2 and, where the installed one is
# classic SDL, for sdl12-compat side by side:
#   tools/bench.sh [FRAMES]
set -e
cd "$(dirname "$0")/.."
tools/ensure-packages.sh cmake make g++ pkg-config libgtest-dev libsdl2-2.0-0 \
    valgrind xvfb x11-utils
tools/ensure-sdl.sh
compat=$(tools/second-sdl.sh build/sdl12-compat) || compat=""
cmake -S . -B build -DZEMBROLT_BENCH=ON -DZEMBROLT_COMPAT_DIR="$compat" >/dev/null
cmake --build build -j "$(nproc)" --target frame_bench
tools/with-xvfb.sh 1024x768 build/bench/frame_bench ${compat:+--compat "$compat"} --frames "${1:-2000}"
