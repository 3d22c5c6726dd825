#!/bin/sh
# SPDX-License-Identifier: MIT
# The package's files as a software centre's catalogue is made from them:
#   appstream-compose.sh ROOT   (ROOT: the package unpacked)
# appstreamcli compose, offline, must take the component into the
# catalogue with its icon cached at 64 x 64 and 128 x 128 (below 64 it
# drops the component: "icon-not-found"), and report no error. Exits 77,
# saying why, where appstreamcli has no compose (AppStream before 0.16, or
# without appstream-compose); under CI that fails instead.
set -eu
root=$(cd "$1" && pwd)
appId=invalid.zembrolt.zembrolt
if ! appstreamcli compose --help >/dev/null 2>&1; then
    echo "skipped: appstreamcli here has no compose (install appstream-compose)"
    [ "${CI:-}" = true ] && exit 1
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
appstreamcli compose --no-net --no-color --print-report=full --origin=zembrolt \
    --result-root="$work/out" --hints-dir="$work/hints" "$root" >"$work/report" 2>&1 || status=$?
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
[ "$status" = 0 ] || fail "appstreamcli compose: status $status"
# Errors are reported as "E: tag"; the info and pedantic notes are kept.
if grep -Eq '^ *E: ' "$work/report"; then
    fail "appstreamcli compose reports errors"
fi
catalogue=$(find "$work/out" -name 'zembrolt.xml.gz' | head -n 1)
if [ -z "$catalogue" ]; then
    fail "no catalogue was written"
else
    gzip -dc "$catalogue" >"$work/catalogue.xml"
    grep -q "<id>$appId</id>" "$work/catalogue.xml" || fail "the catalogue does not list $appId"
    for size in 64 128; do
        grep -q "<icon type=\"cached\" width=\"$size\" height=\"$size\">" "$work/catalogue.xml" ||
            fail "the catalogue holds no $size x $size icon"
        # PNG, or JPEG XL from AppStream 1.0 on.
        [ -n "$(find "$work/out" -path "*/${size}x$size/$appId.*")" ] ||
            fail "no $size x $size icon was cached"
    done
fi
if [ "$failures" != 0 ]; then
    cat "$work/report"
    exit 1
fi
echo "appstreamcli compose lists $appId with its 64 x 64 and 128 x 128 icons"
