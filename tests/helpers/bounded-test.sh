#!/bin/sh
# SPDX-License-Identifier: MIT
# A program that never ends, as a planted fault would leave it, run the way
# the package test runs the installed program:
#   bounded-test.sh PROGRAM DATA_DIR INPUT_PRELOAD
# Space is never pressed and no quit request comes: it waits for Space for
# good, with the input preload tracing each drain, and the first SIGTERM
# ends only the animation. Run through bounded.sh, it
# must be gone once the bound has passed, and once the script that started
# it has been killed; and its trace must stay small.
set -eu
program=$(readlink -f "$1") data=$2 preload=$(readlink -f "$3")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
# shellcheck source=tests/helpers/checks.sh
. "$here/checks.sh"
# Whatever a failed check leaves running goes with the test.
cleanUp() {
    # Under set -e: a process that has gone meanwhile is no failure.
    for pid in $(left "$work/bound") $(left "$work/killed"); do kill -KILL "$pid" 2>/dev/null || true; done
}

# The processes whose environment names this run's folder: the program,
# and whatever runs it.
left() {
    grep -lsxzF "ZEMBROLT_RUN=$1" /proc/[0-9]*/environ | sed 's|^/proc/||; s|/environ$||'
}

looping() { grep -q '^drain 100$' "$1" 2>/dev/null; }
noneLeft() { [ -z "$(left "$1")" ]; }

cd "$data"
# At the bound: SIGTERM, then SIGKILL, since the program only ends its
# animation on the first.
run=$work/bound
ZEMBROLT_RUN=$run SDL_VIDEODRIVER=dummy LD_PRELOAD=$preload ZEMBROLT_SPACE=up ZEMBROLT_QUIT_DRAINS=-1 \
    ZEMBROLT_TRACE=$run.trace "$here/bounded.sh" 2 "$program" 2>"$work/errors" &
bounded=$!
ended() { [ ! -e "/proc/$bounded" ] || grep -q ') Z ' "/proc/$bounded/stat" 2>/dev/null; }
waitFor ended || { kill -KILL "$bounded" 2>/dev/null || true; fail "bounded.sh ran on past its bound"; }
status=0
wait "$bounded" || status=$?
[ "$status" = 137 ] || { cat "$work/errors"; fail "a never-ending run through bounded.sh ended with $status, not 137"; }
looping "$run.trace" || fail "the program did not run its loop"
waitFor noneLeft "$run" || fail "processes outlived the bound: $(left "$run")"
size=$(wc -c <"$run.trace")
[ "$size" -le 5000000 ] || fail "the trace grew to $size bytes"
tail -n 1 "$run.trace" | grep -qx 'trace full' || fail "the trace does not say that it stopped"

# The script that runs it is killed, as CTest kills a test out of time.
run=$work/killed
ZEMBROLT_RUN=$run SDL_VIDEODRIVER=dummy LD_PRELOAD=$preload ZEMBROLT_SPACE=up ZEMBROLT_QUIT_DRAINS=-1 \
    ZEMBROLT_TRACE=$run.trace sh -c '"$1" 600 "$2" 2>/dev/null' runner "$here/bounded.sh" "$program" &
runner=$!
waitFor looping "$run.trace" || fail "the program did not run its loop"
kill -KILL "$runner" 2>/dev/null || true
wait "$runner" 2>/dev/null || true
waitFor noneLeft "$run" || fail "processes outlived the script that ran them: $(left "$run")"

finish "bounded runs"
