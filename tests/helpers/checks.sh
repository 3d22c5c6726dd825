# SPDX-License-Identifier: MIT
# shellcheck shell=sh
# Sourced by the tests' scripts (bench/bench-stop-test.sh, bounded-test.sh,
# tools/scripts-test.sh), once they have made their work folder, $work:
# - fail WHAT counts a failed check and says which; the checks go on;
# - waitFor COMMAND... waits for what the command says to hold, looking
#   every 0.05 s, up to waitCap seconds (120 unless the script sets it: a
#   cap that only a hang reaches, never a measure);
# - cleanUp, which a script defines again with what it must stop, runs at
#   exit, however the script ends; then $work goes;
# - finish WHAT says that WHAT passed all its checks where none failed,
#   and exits with the number that failed.
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
waitFor() {
    deadline=$(($(date +%s) + ${waitCap:-120}))
    until "$@"; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}
cleanUp() { :; }
# shellcheck disable=SC2154 # work is the sourcing script's
trap 'cleanUp; rm -rf "$work"' EXIT
finish() {
    [ "$failures" = 0 ] && echo "$1: all checks passed"
    exit "$failures"
}
