#!/bin/sh
# SPDX-License-Identifier: MIT
# The program beside the same scene written in pygame (tools/peer-scene.py),
# paired runs on SDL's dummy driver and in an Xvfb of its own: time from
# exec to the first frame, the median frame, and the whole fall of 691
# frames, with the ratio of each to pygame's. Figures to read, never
# asserted.
#   tools/peer-bench.sh [ROUNDS]
# Kept out of make bench so that pygame is no dependency of the benchmark.
set -e
cd "$(dirname "$0")/.." || exit 1
rounds=${1:-5}
# Run again inside Xvfb for the x11 rows.
rows=${2:-all}
if [ "$rows" = all ]; then
    tools/ensure-packages.sh cmake make g++ pkg-config libgtest-dev python3-pygame xvfb x11-utils
    tools/ensure-sdl.sh
    cmake -S . -B build >/dev/null
    cmake --build build -j "$(nproc)" --target zembrolt zembrolt_input_preload sdl_version >/dev/null
fi
# Debian's Python, which python3-pygame installs into (another python3 may
# come first in PATH).
python=/usr/bin/python3
[ -x "$python" ] || python=python3
preload=$(find build/tests -name 'libzembrolt_input_preload.so' | head -n 1)
[ -n "$preload" ] || { echo "peer-bench.sh: the input preload was not built" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp data/bg.bmp data/pleft.bmp "$work"
program=$(pwd)/build/zembrolt scene=$(pwd)/tools/peer-scene.py preload=$(pwd)/$preload

# The CLOCK_MONOTONIC time now, as the traces count it.
now() {
    "$python" -c 'import time; print("%.6f" % time.monotonic())'
}

# first frame in ms after the start, median frame in us, fall in ms
summary() {
    awk -v start="$1" '$1 == "frame" {
            n++; t[n] = $4
        }
        END {
            if (n < 2) { print "- - -"; exit }
            m = 0
            for (i = 2; i <= n; i++) d[++m] = t[i] - t[i - 1]
            # median of the frame gaps (insertion sort: 690 values)
            for (i = 2; i <= m; i++) { v = d[i]; j = i - 1
                while (j > 0 && d[j] > v) { d[j + 1] = d[j]; j-- }
                d[j + 1] = v }
            printf "%.1f %.1f %.1f\n", (t[1] - start) * 1e3, d[int((m + 1) / 2)] * 1e6,
                (t[n] - t[1]) * 1e3
        }' "$2"
}

run_both() {
    driver=$1
    : >"$work/program.runs"
    : >"$work/pygame.runs"
    round=0
    while [ "$round" -lt "$rounds" ]; do
        round=$((round + 1))
        start=$(now)
        (cd "$work" && SDL_VIDEODRIVER=$driver LD_PRELOAD=$preload ZEMBROLT_TRACE=$work/program.trace \
            ZEMBROLT_TRACE_TIMES=1 "$program")
        summary "$start" "$work/program.trace" >>"$work/program.runs"
        start=$(now)
        (cd "$work" && SDL_VIDEODRIVER=$driver "$python" "$scene" "$work/pygame.trace" >/dev/null)
        summary "$start" "$work/pygame.trace" >>"$work/pygame.runs"
    done
    # Medians over the rounds, and the program's over pygame's.
    for file in program pygame; do
        for column in 1 2 3; do
            cut -d' ' -f"$column" "$work/$file.runs" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
        done | paste -sd' ' >"$work/$file.median"
    done
    read -r pf pm pa <"$work/program.median"
    read -r yf ym ya <"$work/pygame.median"
    printf '| %-5s | %-22s | %10s | %10s | %10s |\n' "$driver" "Zembrolt" "$pf" "$pm" "$pa"
    printf '| %-5s | %-22s | %10s | %10s | %10s |\n' "$driver" "pygame" "$yf" "$ym" "$ya"
    printf '| %-5s | %-22s | %10s | %10s | %10s |\n' "$driver" "Zembrolt / pygame" \
        "$(echo "$pf $yf" | awk '{ printf "%.2f", $1 / $2 }')" \
        "$(echo "$pm $ym" | awk '{ printf "%.2f", $1 / $2 }')" \
        "$(echo "$pa $ya" | awk '{ printf "%.2f", $1 / $2 }')"
}

if [ "$rows" = x11 ]; then
    run_both x11
    exit 0
fi
echo "Zembrolt ($(build/tests/sdl_version 2>/dev/null || echo 'the installed SDL 1.2')) and pygame $("$python" -c 'import os; os.environ["PYGAME_HIDE_SUPPORT_PROMPT"] = "1"; import pygame; print(pygame.version.ver, "on SDL", ".".join(map(str, pygame.get_sdl_version())))'), medians of $rounds paired runs:"
echo
printf '| %-5s | %-22s | %10s | %10s | %10s |\n' driver "" "first, ms" "frame, us" "fall, ms"
echo "|-------|------------------------|------------|------------|------------|"
run_both dummy
tools/with-xvfb.sh 640x480 "$(pwd)/tools/peer-bench.sh" "$rounds" x11
