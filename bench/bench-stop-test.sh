#!/bin/sh
# SPDX-License-Identifier: MIT
# The benchmark stopped halfway, as a user stops make bench:
#   bench-stop-test.sh FRAME_BENCH
# It runs in a session of its own, with a temporary folder of the test's,
# and is stopped once callgrind runs under it: by Ctrl+C (SIGINT to the
# whole foreground group), by SIGTERM to it alone, or by SIGHUP to it alone
# (its terminal closed, as the controlling process). Nothing it started may
# be left running (SDL takes SIGTERM as a quit request, so a measured
# program outlives a plain kill), and its work folder must be gone.
set -eu
bench=$1
work=$(mktemp -d)
# shellcheck source=tests/helpers/checks.sh
. "$(dirname "$0")/../tests/helpers/checks.sh"
# shellcheck disable=SC2034 # read by waitFor, in checks.sh
waitCap=600
session=""
cleanUp() {
    [ -z "$session" ] || pkill -KILL -s "$session" 2>/dev/null || true
}
inSession() { pgrep -s "$session" "$@" >/dev/null 2>&1; }
counting() { inSession -f 'valgrind|callgrind'; }
empty() { ! inSession; }
for how in INT TERM HUP; do
    mkdir "$work/tmp"
    (env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR="$work/tmp" SDL_VIDEODRIVER=dummy \
        setsid env --default-signal=INT "$bench" --frames 20 >"$work/out" 2>&1) &
    waitFor test -n "$(pgrep -f -x "$bench --frames 20" | head -n 1)" || true
    session=$(pgrep -f -x "$bench --frames 20" | head -n 1)
    if [ -z "$session" ] || ! waitFor counting; then
        cat "$work/out"
        fail "the benchmark never ran callgrind"
    else
        case $how in
            INT) kill -INT "-$session" ;;
            TERM) kill -TERM "$session" ;;
            HUP) kill -HUP "$session" ;;
        esac
        waitFor empty || fail "after SIG$how, the benchmark left running: $(pgrep -a -s "$session")"
        left=$(ls -A "$work/tmp")
        [ -z "$left" ] || fail "after SIG$how, the benchmark left $left in its temporary folder"
    fi
    wait || true
    pkill -KILL -s "$session" 2>/dev/null || true
    session=""
    rm -rf "$work/tmp"
done
finish "the benchmark stopped"
