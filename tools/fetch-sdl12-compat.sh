#!/bin/sh
# SPDX-License-Identifier: MIT
# Unpacks sdl12-compat, the SDL 1.2 that runs on SDL2, into DIR without
# installing it (it conflicts with libsdl1.2-dev), so that the same binaries
# can be run against it with LD_LIBRARY_PATH. Prints the folder that holds
# its libSDL-1.2.so.0 on success; fails with the reason when what it
# unpacked is not a library that can be loaded.
set -e
dir=$1
[ -n "$dir" ] || { echo "usage: fetch-sdl12-compat.sh DIR" >&2; exit 2; }
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch 2>/dev/null ||
    echo x86_64-linux-gnu)
lib=usr/lib/$multiarch/sdl12-compat
library=$dir/root/$lib/libSDL-1.2.so.0

# A real ELF file, symbolic links followed (a link that dangles once
# unpacked is no library).
is_library() {
    [ -f "$1" ] && [ "$(head -c 4 "$1" | od -An -c | tr -d ' ')" = '177ELF' ]
}

if ! is_library "$library"; then
    rm -rf "$dir/root" "$dir"/libsdl1.2-compat_*.deb
    mkdir -p "$dir"
    # As root, apt would hand the download to its unprivileged user, who
    # cannot write here, and warn that it downloads unsandboxed instead.
    sandbox=""
    [ "$(id -u)" = 0 ] && sandbox="-o APT::Sandbox::User=root"
    # shellcheck disable=SC2086
    (cd "$dir" && apt-get download -q $sandbox libsdl1.2-compat >&2) ||
        { echo "fetch-sdl12-compat.sh: cannot download libsdl1.2-compat" >&2; exit 1; }
    dpkg-deb -x "$dir"/libsdl1.2-compat_*.deb "$dir/root"
    if ! is_library "$library"; then
        if [ -L "$library" ]; then
            why="it is a link to $(readlink "$library") that the package does not hold"
        elif [ -e "$library" ]; then
            why="it is not an ELF library"
        else
            why="the package has no $lib/libSDL-1.2.so.0"
        fi
        echo "fetch-sdl12-compat.sh: the unpacked libsdl1.2-compat cannot be loaded: $why" >&2
        exit 1
    fi
fi
cd "$dir/root/$lib" && pwd
