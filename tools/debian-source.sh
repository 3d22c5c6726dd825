#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes Zembrolt's Debian source package from this checkout:
#   tools/debian-source.sh OUT_DIR
# copies the files that git tracks, as they stand in the tree, into
# OUT_DIR/zembrolt-VERSION (in a copy without .git, such as a source
# package's, the whole tree without build folders), with packaging/debian
# as its debian/ (links followed), and runs dpkg-source -b there:
# OUT_DIR/zembrolt_VERSION.dsc and its .tar.xz. A stray note or an old
# build folder in the checkout stays out. Every file's time is the
# changelog's date, so that the same tree gives the same tarball. Prints
# the .dsc's path.
set -eu
out=${1:?usage: tools/debian-source.sh OUT_DIR}
checkout=$(cd "$(dirname "$0")/.." && pwd)
command -v dpkg-source >/dev/null 2>&1 ||
    { echo "debian-source.sh: needs dpkg-source (apt-get install dpkg-dev)" >&2; exit 2; }
version=$(dpkg-parsechangelog -l "$checkout/packaging/changelog" -S Version)
date=$(dpkg-parsechangelog -l "$checkout/packaging/changelog" -S Timestamp)
mkdir -p "$out"
out=$(cd "$out" && pwd)
tree=$out/zembrolt-$version
rm -rf "$tree"
mkdir "$tree"
if command -v git >/dev/null 2>&1 &&
    git -c safe.directory='*' -C "$checkout" rev-parse --git-dir >/dev/null 2>&1; then
    # The tracked files that are in the tree (one removed but not yet
    # committed is left out).
    # shellcheck disable=SC2016 # the inner sh expands $file
    (cd "$checkout" && git -c safe.directory='*' ls-files -z --cached |
        xargs -0 sh -c 'for file; do [ -e "$file" ] || [ -L "$file" ] && echo "$file"; done' sh |
        grep -v '^debian/' |
        tar --no-recursion --verbatim-files-from -T - -cf -) | (cd "$tree" && tar -xf -)
else
    (cd "$checkout" && tar --exclude=./build --exclude=./build-sanitize --exclude=./.git \
        --exclude=./debian -cf - .) | (cd "$tree" && tar -xf -)
fi
rm -rf "$tree/debian"
cp -RL "$checkout/packaging/debian" "$tree/debian"
find "$tree" -exec touch -h -d "@$date" {} +
(cd "$out" && umask 022 && dpkg-source -b "zembrolt-$version" >/dev/null)
echo "$out/zembrolt_$version.dsc"
