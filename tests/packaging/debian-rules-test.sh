#!/bin/sh
# SPDX-License-Identifier: MIT
# packaging/debian/rules configures the tests only where they are to run:
#   debian-rules-test.sh SOURCE_DIR
# nocheck in DEB_BUILD_OPTIONS alone (a plain build that skips them), in
# the build profiles alone (the cross build's -Pcross,nocheck), or in
# both, builds none; with neither, among other options, they are built.
# Read from the configure command that make would run (make -n), so that
# it needs nothing but make.
set -eu
rules=$(cd "$1" && pwd)/packaging/debian/rules
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# DEB_BUILD_OPTIONS, DEB_BUILD_PROFILES, and the tests' option expected.
while IFS='|' read -r options profiles expected; do
    configure=$(env DEB_BUILD_OPTIONS="$options" DEB_BUILD_PROFILES="$profiles" \
        make -s -n -f "$rules" override_dh_auto_configure) ||
        { fail "make -n could not read $rules"; continue; }
    case $configure in
        *"-DZEMBROLT_TESTS=$expected "*) echo "ok: options '$options', profiles '$profiles': tests $expected" ;;
        *) fail "options '$options', profiles '$profiles': not -DZEMBROLT_TESTS=$expected in: $configure" ;;
    esac
done <<'CASES'
||ON
parallel=4 terse||ON
|cross|ON
nocheck||OFF
parallel=4 nocheck||OFF
|nocheck|OFF
|cross nocheck|OFF
nocheck|cross nocheck|OFF
CASES
[ "$failures" = 0 ] || { echo "$failures checks failed"; exit 1; }
echo "PASS: the package builds its tests only where they run"
