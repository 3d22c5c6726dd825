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
# The benchmark's session: that of the process whose number the shell that
# becomes it wrote down, once it runs the benchmark and leads the session.
# (Its command line is no mark: the benchmark's own child has the same.)
started() {
    [ -s "$work/pid" ] || return 1
    pid=$(cat "$work/pid")
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$bench")" ] &&
        [ "$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null | awk '{ print $4 }')" = "$pid" ] &&
        session=$pid
}
counting() { inSession -f 'valgrind|callgrind'; }
empty() { ! inSession; }
for how in INT TERM HUP; do
    mkdir "$work/tmp"
    rm -f "$work/pid"
    # shellcheck disable=SC2016 # expanded by the inner shell
    (env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR="$work/tmp" SDL_VIDEODRIVER=dummy \
        sh -c 'echo "$$" >"$1.new" && mv "$1.new" "$1" && shift &&
            exec setsid env --default-signal=INT "$@"' sh "$work/pid" "$bench" --frames 20 \
        >"$work/out" 2>&1) &
    if ! waitFor started; then
        session=$(cat "$work/pid" 2>/dev/null || true)
        cat "$work/out"
        fail "the benchmark never started in a session of its own"
    elif ! waitFor counting; then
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
    [ -z "$session" ] || pkill -KILL -s "$session" 2>/dev/null || true
    wait || true
    session=""
    rm -rf "$work/tmp"
done
finish "the benchmark stopped"
