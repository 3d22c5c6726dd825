#!/bin/sh
# SPDX-License-Identifier: MIT
# tools/debian-source.sh packs what git tracks, as it stands in the tree,
# with every file at the changelog's date:
#   debian-source-test.sh SOURCE_DIR
# in a small checkout of its own (the tool, the packaging, a tracked file
# changed but not committed and older than the changelog, one removed but
# not committed), beside a
# stray note, an old package build folder and a build folder, none of
# which may go into the .tar.xz. Skipped (status 77), saying why, where
# git or dpkg-source is missing; under CI that fails instead.
set -eu
source=$(cd "$1" && pwd)
skip() {
    echo "skipped: $*"
    [ "${CI:-}" = true ] && exit 1
    exit 77
}
command -v git >/dev/null 2>&1 || skip "needs git"
command -v dpkg-source >/dev/null 2>&1 || skip "needs dpkg-source (dpkg-dev)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

checkout=$work/checkout
mkdir -p "$checkout/tools" "$checkout/src"
cp "$source/tools/debian-source.sh" "$checkout/tools/"
cp -R "$source/packaging" "$checkout/"
echo committed >"$checkout/src/kept.txt"
echo committed >"$checkout/src/gone.txt"
(
    cd "$checkout" &&
        git init -q &&
        git add . &&
        git -c user.name=Test -c user.email=test@example.invalid commit -q -m tree
) || { echo "FAIL: cannot make the checkout"; exit 1; }
echo "changed in the tree" >"$checkout/src/kept.txt"
# Older than the changelog's date (dpkg-source itself brings newer ones
# down to it).
date=$(dpkg-parsechangelog -l "$source/packaging/changelog" -S Timestamp)
touch -d "@$((date - 86400))" "$checkout/src/kept.txt" "$checkout/tools"
rm "$checkout/src/gone.txt"
echo "a note of the developer's" >"$checkout/notes.txt"
mkdir -p "$checkout/obj-x86_64-linux-gnu" "$checkout/build"
echo stale >"$checkout/obj-x86_64-linux-gnu/stale.o"
echo stale >"$checkout/build/zembrolt"

dsc=$(sh "$checkout/tools/debian-source.sh" "$work/out") || { echo "FAIL: debian-source.sh failed"; exit 1; }
version=$(dpkg-parsechangelog -l "$source/packaging/changelog" -S Version)
[ "$dsc" = "$work/out/zembrolt_$version.dsc" ] || fail "it printed $dsc"
mkdir "$work/unpacked"
tar -C "$work/unpacked" -xJf "$work/out/zembrolt_$version.tar.xz"
tree=$work/unpacked/zembrolt-$version
[ "$(cat "$tree/src/kept.txt" 2>/dev/null)" = "changed in the tree" ] ||
    fail "a tracked file is not packed as it stands in the tree"
for stray in notes.txt obj-x86_64-linux-gnu build src/gone.txt .git; do
    [ ! -e "$tree/$stray" ] || fail "$stray went into the tarball"
done
for file in debian/changelog debian/control debian/rules debian/source/format tools/debian-source.sh; do
    [ -f "$tree/$file" ] || fail "$file is not in the tarball"
done
[ ! -L "$tree/debian/changelog" ] || fail "debian/changelog is a link, not the file"
# Every file and folder at the changelog's date.
others=$(find "$tree" ! -newermt "@$((date - 1))" -o -newermt "@$date" | sed "s|^$work/unpacked/||")
[ -z "$others" ] || fail "not at the changelog's date: $(echo "$others" | head -n 5 | tr '\n' ' ')"
[ "$failures" = 0 ] && echo "debian-source.sh packs the tracked files as they stand, at the changelog's date"
exit "$failures"
