#!/bin/sh
# SPDX-License-Identifier: MIT
# Both suites, the g++ one and the clang one with the sanitizers, where CI
# machines and packagers' builders often are: on two cores, and on a
# machine loaded far past its cores.
#   tools/test-under-load.sh [ROUNDS [STAGE...]]
# Builds both suites as make test does, then runs, ROUNDS times each (3 by
# default), every round having to pass in both suites, these stages (all
# of them unless some are named):
#   1. two-cores: the whole suite on two cores (taskset -c 0,1, ctest -j2);
#   2. loaded: the whole suite on every core, beside four busy processes
#      per core, at a lower priority than theirs (nice 5), as a CI job on a
#      shared machine runs;
#   3. signal-copies: four copies of the signal test at once, on each SDL,
#      and the frame cost test, beside the same busy processes at nice 10,
#      where each program gets a few per cent of a core.
# A fair share of a core is not enough to upset a test: the scheduler runs
# every process within milliseconds. A lower priority is: set-up then takes
# seconds, and a test that waits on the clock sees it still setting up.
# Prints one line per round with its time and the load average, and a
# summary; exits non-zero if any round failed.
cd "$(dirname "$0")/.." || exit 1
rounds=${1:-3}
[ $# -gt 0 ] && shift
stages=${*:-two-cores loaded signal-copies}
for stage in $stages; do
    case $stage in
    two-cores | loaded | signal-copies) ;;
    *)
        echo "test-under-load.sh: no stage \"$stage\" (two-cores, loaded, signal-copies)" >&2
        exit 2
        ;;
    esac
done
cores=$(nproc)
tools/ensure-packages.sh util-linux procps >/dev/null || exit 1

compat=$(tools/second-sdl.sh build/sdl12-compat) || compat=""
if ! cmake -S . -B build -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DZEMBROLT_COMPAT_DIR="$compat" >/dev/null ||
    ! cmake --build build -j "$cores" >/dev/null; then
    echo "the g++ build failed" >&2
    exit 1
fi
if ! cmake -S . -B build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
        -DZEMBROLT_SANITIZE=address,undefined -DZEMBROLT_FUZZ=ON -DZEMBROLT_BENCH=OFF \
        -DZEMBROLT_COMPAT_DIR="$compat" >/dev/null ||
    ! cmake --build build-sanitize -j "$cores" >/dev/null; then
    echo "the sanitizer build failed" >&2
    exit 1
fi
# Runs a ctest command line in both build folders; fails if either fails.
bothSuites() {
    status=0
    for dir in build build-sanitize; do
        echo "== $dir"
        (cd "$dir" && "$@") || status=1
    done
    return $status
}

busy=""
start_busy() {
    for _ in $(seq $((4 * cores))); do
        sh -c 'while :; do :; done' &
        busy="$busy $!"
    done
}
stop_busy() {
    # shellcheck disable=SC2086
    [ -n "$busy" ] && kill $busy 2>/dev/null
    busy=""
}
trap stop_busy EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

failed=0
passed=0
log=build/under-load
mkdir -p "$log"
round() {
    name=$1 n=$2
    shift 2
    begin=$(date +%s)
    "$@" >"$log/$name-$n.log" 2>&1
    status=$?
    load=$(cut -d ' ' -f 1-3 /proc/loadavg)
    if [ "$status" = 0 ]; then
        verdict=PASS
        passed=$((passed + 1))
    else
        verdict=FAIL
        failed=$((failed + 1))
    fi
    echo "$verdict $name, round $n: $(($(date +%s) - begin)) s, load average $load (log: $log/$name-$n.log)"
    [ "$status" = 0 ] || grep -E 'Failed|FAIL|Failure' "$log/$name-$n.log" | head -n 10 | sed 's/^/    /'
}

signal_copies() {
    pids=""
    for _ in 1 2 3 4; do
        for dir in build build-sanitize; do
            (cd "$dir" && nice -n 10 ctest -R '^signal' -j 2 --output-on-failure) &
            pids="$pids $!"
        done
    done
    (cd build && nice -n 10 ctest -R '^frame_cost' -j 2 --output-on-failure) &
    pids="$pids $!"
    status=0
    for pid in $pids; do
        wait "$pid" || status=1
    done
    return $status
}

wanted() {
    case " $stages " in *" $1 "*) return 0 ;; esac
    return 1
}

echo "== $cores cores"
if wanted two-cores; then
    for n in $(seq "$rounds"); do
        round "two-cores" "$n" bothSuites taskset -c 0,1 ctest -j2 --output-on-failure
    done
fi
if wanted loaded || wanted signal-copies; then
    start_busy
    echo "== beside $((4 * cores)) busy processes"
fi
if wanted loaded; then
    for n in $(seq "$rounds"); do
        round "loaded" "$n" bothSuites nice -n 5 ctest -j "$cores" --output-on-failure
    done
fi
if wanted signal-copies; then
    for n in $(seq "$rounds"); do
        round "signal-copies" "$n" signal_copies
    done
fi
stop_busy
echo "== $passed rounds passed, $failed failed"
[ "$failed" = 0 ]
