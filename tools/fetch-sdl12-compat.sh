#!/bin/sh
# Unpacks sdl12-compat, the SDL 1.2 that runs on SDL2, into DIR without
# installing it (it conflicts with libsdl1.2-dev), so that the same binaries
# can be run against it with LD_LIBRARY_PATH=DIR. Prints DIR on success.
set -e
dir=$1
[ -n "$dir" ] || { echo "usage: fetch-sdl12-compat.sh DIR" >&2; exit 2; }
lib=usr/lib/x86_64-linux-gnu/sdl12-compat
case "$(dpkg --print-architecture 2>/dev/null)" in
    amd64) ;;
    *) lib=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)/sdl12-compat ;;
esac
if [ ! -e "$dir/root/$lib/libSDL-1.2.so.0" ]; then
    mkdir -p "$dir"
    # As root, apt would hand the download to its unprivileged user, who
    # cannot write here, and warn that it downloads unsandboxed instead.
    sandbox=""
    [ "$(id -u)" = 0 ] && sandbox="-o APT::Sandbox::User=root"
    # shellcheck disable=SC2086
    (cd "$dir" && rm -f libsdl1.2-compat_*.deb && apt-get download -q $sandbox libsdl1.2-compat >&2)
    dpkg-deb -x "$dir"/libsdl1.2-compat_*.deb "$dir/root"
fi
cd "$dir/root/$lib" && pwd
