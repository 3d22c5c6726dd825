#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds and runs every test: a g++ build against the installed SDL 1.2 and,
# where the other implementation can be had, against it too, with the
# program also built for i386, arm64, armhf and s390x and run beside it on
# their own SDLs (under qemu-user but for i386); then a clang
# build with the address and undefined-behaviour sanitizers and the bitmap
# fuzzer. Both suites run even when the first fails; each ends with a
# summary line, and the script fails if either did. Installs the Debian
# packages that the tests need when they are missing.
#   tools/test.sh             run them
#   tools/test.sh --packages  print the Debian packages that they need
# ZEMBROLT_ARCHITECTURES names the other architectures to build for (all
# four when unset; none when empty).
cd "$(dirname "$0")/.." || exit 1

# The one list of what the tests need, besides an SDL 1.2 development
# package (tools/ensure-sdl.sh) and diffoscope-minimal (below).
packages="cmake make g++ pkg-config libgtest-dev
    clang libclang-rt-dev g++-i686-linux-gnu g++-aarch64-linux-gnu g++-arm-linux-gnueabihf
    g++-s390x-linux-gnu qemu-user valgrind
    libsdl2-2.0-0 xvfb x11-utils xdotool weston xwayland libdecor-0-plugin-1-cairo sway wtype mutter imagemagick libx11-dev libxtst-dev libxfixes-dev
    graphicsmagick python3-pil netpbm
    dpkg-dev lintian desktop-file-utils appstream appstream-compose git man-db file shellcheck debootstrap procps"
if [ "$1" = --packages ]; then
    # shellcheck disable=SC2086
    echo $packages libsdl1.2-dev diffoscope-minimal
    exit 0
fi
# shellcheck disable=SC2086
tools/ensure-packages.sh $packages && tools/ensure-sdl.sh || exit 1
# Names what differs when two package builds do (its recommendations would
# add hundreds of megabytes of format tools).
tools/ensure-packages.sh --no-recommends diffoscope-minimal || exit 1

strict=OFF
[ -n "$CI" ] && strict=ON
jobs=$(nproc 2>/dev/null || echo 2)

# The program for the other architectures that Debian builds it for, each
# against that architecture's own SDL 1.2 packages, unpacked into the build
# folder (tools/cross-build.sh says why it skips one). Their packages come
# through an apt state of the project's own, so that this machine's dpkg
# architectures and package lists stay as they were. An architecture whose
# packages the archive lacks (404) is skipped even in CI, where anything
# else missing fails, and so does an architecture list of which none could
# be built.
asked=${ZEMBROLT_ARCHITECTURES-i386 arm64 armhf s390x}
foreignArchitectures=$asked
foreign="" built="" skipped=""
if [ -n "$asked" ]; then
    mkdir -p build/foreign || exit 1
    # shellcheck disable=SC2086
    if tools/foreign-apt.sh build/foreign/apt $foreignArchitectures; then
        ZEMBROLT_APT=$(pwd)/build/foreign/apt
        export ZEMBROLT_APT
    else
        [ "$strict" = OFF ] || exit 1
        skipped="$foreignArchitectures (apt could not update their package lists)"
        foreignArchitectures=""
    fi
fi
for arch in $foreignArchitectures; do
    echo "== cross build: $arch"
    started=$(date +%s)
    tools/cross-build.sh "$arch" "build/foreign/$arch" >/dev/null 2>"build/foreign/$arch.errors"
    status=$?
    cat "build/foreign/$arch.errors" >&2
    why=$(sed -n "s/^cross-build\.sh: $arch skipped: //p" "build/foreign/$arch.errors" | tail -n 1)
    case $status in
        0)
            foreign="${foreign:+$foreign;}$(pwd)/build/foreign/$arch"
            built="${built:+$built }$arch"
            echo "   built ($(($(date +%s) - started)) s)"
            ;;
        4) skipped="${skipped:+$skipped; }$arch ($why)" ;;
        3)
            [ "$strict" = OFF ] || { echo "the $arch build is needed in CI" >&2; exit 1; }
            skipped="${skipped:+$skipped; }$arch ($why)"
            ;;
        *)
            [ "$strict" = OFF ] || { echo "the $arch build failed" >&2; exit 1; }
            echo "warning: the $arch build failed; its tests are skipped" >&2
            skipped="${skipped:+$skipped; }$arch (its build failed)"
            ;;
    esac
done
if [ -n "$asked" ] && [ -z "$built" ] && [ "$strict" = ON ]; then
    echo "none of the architectures asked for could be built: $skipped" >&2
    exit 1
fi

# The second SDL 1.2 to run the SDL tests against, when there is one.
compat=$(tools/second-sdl.sh build/sdl12-compat)
case $? in
    0) echo "sdl12-compat for the tests: $compat" ;;
    3) compat="" ;;  # none to be had; second-sdl.sh has said why
    *)
        compat=""
        if [ "$strict" = ON ]; then
            echo "cannot fetch sdl12-compat" >&2
            exit 1
        fi
        echo "warning: cannot fetch sdl12-compat; its tests are skipped" >&2
        ;;
esac

# The tests that ctest labels $2 in build folder $1, listed before they
# run: a listing after them would write over ctest's log of the run
# (Testing/Temporary/LastTest.log).
listWithLabel() {
    (cd "$1" && ctest -N -L "^$2\$" 2>/dev/null) | sed -n 's/^ *Test *#[0-9]*: //p' >"$1/tests.$2"
}
# How many of them ran, as ctest's output shows them with a result: passed,
# failed or crashed. One that timed out, killed before it could tell,
# showed nothing of its stack, and is not counted.
ranWithLabel() {
    while read -r test; do
        grep -Eq "Test +#[0-9]+: $test \.* *(Passed|\*\*\*(Failed|Exception))" "$1/ctest.log" && echo "$test"
    done <"$1/tests.$2" | wc -l
}
seconds() { date +%s; }
# Runs a suite, and writes its summary line to DIR/suite.result; fails
# where it did.
run_suite() {
    name=$1 dir=$2
    shift 2
    began=$(seconds)
    mkdir -p "$dir" || return 1
    echo "== tests: $name: configuring $dir"
    # A build folder made for another compiler (make run takes the default
    # one) is started afresh: CMake would reset it on its own, and drop
    # every other option given here with it.
    compiler=""
    for arg in "$@"; do
        case $arg in -DCMAKE_CXX_COMPILER=*) compiler=$(command -v "${arg#*=}") ;; esac
    done
    cached=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/CMakeCache.txt" 2>/dev/null)
    if [ -n "$compiler" ] && [ -n "$cached" ] && [ "$cached" != "$compiler" ]; then
        echo "$dir was configured for $cached: configuring it afresh for $compiler"
        rm -f "$dir/CMakeCache.txt"
    fi
    status=1
    if ! cmake -S . -B "$dir" -DZEMBROLT_WERROR="$strict" -DZEMBROLT_REQUIRE_ALL="$strict" \
            -DZEMBROLT_COMPAT_DIR="$compat" "$@"; then
        result="configuring failed"
    elif ! { echo "== tests: $name: building ($(($(seconds) - began)) s so far)"; cmake --build "$dir" -j "$jobs"; }; then
        result="the build failed"
    else
        # Which SDL stacks the SDL tests run on, as the library loaded says.
        installed=installed second=sdl12-compat
        if [ -x "$dir/tests/sdl_version" ]; then
            installed=$("$dir/tests/sdl_version")
            [ -n "$compat" ] && second=$(LD_LIBRARY_PATH=$compat "$dir/tests/sdl_version")
        fi
        for label in installed-sdl second-sdl foreign; do
            listWithLabel "$dir" "$label"
        done
        echo "== tests: $name: running ctest -j $jobs ($(($(seconds) - began)) s so far)"
        # Shown as it runs, and kept for the summary.
        { (cd "$dir" && ctest --output-on-failure -j "$jobs") 2>&1; echo $? >"$dir/ctest.status"; } |
            tee "$dir/ctest.log"
        status=$(cat "$dir/ctest.status")
        result=$(grep -E '^[0-9]+% tests passed' "$dir/ctest.log" | tail -n 1)
        [ -n "$result" ] || result="ctest failed (status $status)"
        # The summary names a stack only where its tests ran, and a stack
        # asked for that ran none fails the suite.
        stacks=""
        if [ "$(ranWithLabel "$dir" installed-sdl)" -gt 0 ]; then
            stacks=$installed
        else
            result="$result; no test ran on the installed SDL"
            status=1
        fi
        if [ -n "$compat" ]; then
            if [ "$(ranWithLabel "$dir" second-sdl)" -gt 0 ]; then
                stacks="${stacks:+$stacks; and }$second"
            else
                result="$result; no test ran on $second, which was asked for"
                status=1
            fi
        fi
        [ -n "$stacks" ] && result="$result (SDL: $stacks)"
        # The architecture tests, in the suite that was given the builds.
        for arg in "$@"; do
            case $arg in
                -DZEMBROLT_FOREIGN_BUILDS=?*) ;;
                *) continue ;;
            esac
            ran=$(ranWithLabel "$dir" foreign)
            if [ "$ran" -gt 0 ]; then
                result="$result (also built for $(echo "$foreign" | tr ';' '\n' | sed 's|.*/||' | tr '\n' ' ' | sed 's/ $//'): $ran runs)"
            else
                result="$result; no architecture test ran, which was asked for"
                status=1
            fi
        done
    fi
    took=$(($(seconds) - began))
    echo "== tests: $name: done after $took s"
    if [ "$status" = 0 ]; then
        echo "$name: $result (${took} s)" >"$dir/suite.result"
        return 0
    fi
    echo "$name: FAILED: $result (${took} s)" >"$dir/suite.result"
    return 1
}

# The two suites side by side: the sanitizer build and its tests take
# minutes, which the g++ suite's longest test (the Debian package check)
# outlasts. Each test is of its own (its folders, its X server's number
# picked by Xvfb), so neither disturbs the other. The sanitizer suite's
# output is kept in its log and shown once it ends.
sanitizer=build-sanitize
rm -f build/suite.result "$sanitizer/suite.result"
mkdir -p "$sanitizer" || exit 1
echo "== tests: the sanitizer suite, beside the g++ one (its output: $sanitizer/suite.log)"
run_suite "clang build with AddressSanitizer, UndefinedBehaviorSanitizer and the fuzzer" \
    "$sanitizer" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DZEMBROLT_SANITIZE=address,undefined -DZEMBROLT_FUZZ=ON -DZEMBROLT_BENCH=OFF \
    >"$sanitizer/suite.log" 2>&1 </dev/null &
sanitizerJob=$!
# Stopped, as by Ctrl+C or a closed terminal, the sanitizer suite goes too,
# with all it started (a background job ignores Ctrl+C).
killTree() {
    kill -STOP "$1" 2>/dev/null || return 0
    for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do
        killTree "$child"
    done
    kill "$1" 2>/dev/null
    kill -CONT "$1" 2>/dev/null
}
trap 'killTree "$sanitizerJob"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
# The Debian package check runs for minutes in which CTest shows nothing of
# it: its own lines are shown as they come.
mkdir -p build && : >build/progress.log || exit 1
tail -n 0 --pid=$$ -f build/progress.log &
tailer=$!
trap 'killTree "$sanitizerJob"; kill "$tailer" 2>/dev/null' EXIT
export ZEMBROLT_PROGRESS="$PWD/build/progress.log"
run_suite "g++ build" build -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZEMBROLT_FOREIGN_BUILDS="$foreign"
unset ZEMBROLT_PROGRESS
kill "$tailer" 2>/dev/null
kill -0 "$sanitizerJob" 2>/dev/null && echo "== waiting for the sanitizer suite ($sanitizer/suite.log)"
wait "$sanitizerJob"
trap - EXIT INT TERM HUP
echo "== the sanitizer suite's output ($sanitizer/suite.log)"
cat "$sanitizer/suite.log"
summary="" failed=0
for dir in build "$sanitizer"; do
    if [ -s "$dir/suite.result" ]; then
        summary="$summary
$(cat "$dir/suite.result")"
        grep -q '^[^:]*: FAILED: ' "$dir/suite.result" && failed=$((failed + 1))
    else
        summary="$summary
the suite in $dir: FAILED: it ended before its summary"
        failed=$((failed + 1))
    fi
done

if [ -n "$asked" ]; then
    summary="$summary
other architectures: asked for $asked; built ${built:-none}"
    [ -z "$skipped" ] || summary="$summary; skipped $skipped"
fi
echo "== summary$summary"
[ "$failed" = 0 ]
