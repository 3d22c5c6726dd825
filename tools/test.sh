#!/bin/sh
# Builds and runs every test: a normal build against the installed SDL 1.2
# and sdl12-compat, then the same suite, with the bitmap fuzzer, built by
# clang with the address and undefined-behaviour sanitizers. Installs the
# Debian packages that the tests need when they are missing.
set -e
cd "$(dirname "$0")/.."

packages="cmake make g++ pkg-config libsdl1.2-dev libgtest-dev libbenchmark-dev
    clang libclang-rt-14-dev g++-i686-linux-gnu g++-aarch64-linux-gnu qemu-user valgrind libsdl2-2.0-0
    xvfb x11-utils xdotool imagemagick libx11-dev libxtst-dev libxfixes-dev
    dpkg-dev lintian desktop-file-utils man-db file"
# shellcheck disable=SC2086
tools/ensure-packages.sh $packages

strict=OFF
[ -n "$CI" ] && strict=ON
jobs=$(nproc 2>/dev/null || echo 2)

if compat=$(tools/fetch-sdl12-compat.sh build/sdl12-compat); then
    echo "sdl12-compat for the tests: $compat"
elif [ "$strict" = ON ]; then
    echo "cannot fetch sdl12-compat" >&2
    exit 1
else
    echo "warning: cannot fetch sdl12-compat; its tests are skipped" >&2
    compat=""
fi

run_suite() {
    dir=$1
    shift
    cmake -S . -B "$dir" -DZEMBROLT_WERROR="$strict" -DZEMBROLT_REQUIRE_ALL="$strict" \
        -DZEMBROLT_COMPAT_DIR="$compat" "$@"
    cmake --build "$dir" -j "$jobs"
    (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

echo "== tests: g++ build"
run_suite build -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== tests: clang build with AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzzer"
run_suite build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DZEMBROLT_SANITIZE=address,undefined -DZEMBROLT_FUZZ=ON -DZEMBROLT_BENCH=OFF
