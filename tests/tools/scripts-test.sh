#!/bin/sh
# SPDX-License-Identifier: MIT
# Many of the functions below are called through waitFor or a trap.
# The project's own scripts, in the modes that matter:
#   scripts-test.sh SOURCE_DIR PROGRAM DATA_DIR INPUT_PRELOAD
# - tools/test.sh: strict under CI, and failing when either suite fails,
#   with the other run all the same, showing the package check's steps as
#   they come (cmake and ctest stand-ins record what
#   they were asked); a stack whose tests did not run, or timed out, is
#   not named in the summary, and fails; an architecture whose packages
#   the archive lacks is skipped, and said so in the summary, but a failed
#   build, none built, or no architecture test run fails;
# - tools/debian-package.sh, its tools stood in: a failing step fails it,
#   after the steps that follow have run;
# - tools/ensure-sdl.sh, which make run, make test and make deb call: an
#   installed sdl12-compat development package is kept, and classic SDL is
#   installed only when there is no SDL 1.2 at all (apt-get stand-in);
# - make run with no display: one line that points to tools/with-xvfb.sh;
# - tools/with-xvfb.sh: its Xvfb runs with -noreset, Ctrl+C (SIGINT to the
#   foreground process group) reaches only the program, whose two stages
#   hold, and the server is stopped when the program ends; without Xvfb,
#   it names the package to install.
set -eu
source=$(cd "$1" && pwd) program=$(readlink -f "$2") data=$(readlink -f "$3") preload=$(readlink -f "$4")
work=$(mktemp -d)
# shellcheck source=tests/helpers/checks.sh
. "$(dirname "$0")/../helpers/checks.sh"
stub() {
    mkdir -p "$(dirname "$1")"
    printf '#!/bin/sh\n%s\n' "$2" >"$1"
    chmod +x "$1"
}

# tools/test.sh in a tree of its own, with everything it calls stood in.
tree=$work/tree
mkdir -p "$tree/tools"
cp "$source/tools/test.sh" "$tree/tools/"
stub "$tree/tools/ensure-packages.sh" 'exit 0'
stub "$tree/tools/ensure-sdl.sh" 'exit 0'
stub "$tree/tools/foreign-apt.sh" 'mkdir -p "$1"'
# The cross builds: ZEMBROLT_ABSENT names the architectures whose packages
# the archive lacks, ZEMBROLT_BROKEN those whose build fails.
# shellcheck disable=SC2016
stub "$tree/tools/cross-build.sh" 'case " $ZEMBROLT_ABSENT " in *" $1 "*)
    echo "cross-build.sh: $1 skipped: the archive lacks these of its packages (404): libc6 zlib1g" >&2
    exit 4 ;; esac
case " $ZEMBROLT_BROKEN " in *" $1 "*) exit 1 ;; esac
mkdir -p "$2"'
# The second SDL is there when ZEMBROLT_COMPAT names its folder.
# shellcheck disable=SC2016 # expanded by the stand-ins
stub "$tree/tools/second-sdl.sh" '[ -n "$ZEMBROLT_COMPAT" ] || exit 3
echo "$ZEMBROLT_COMPAT"'
# The stand-in cmake keeps the second SDL it is given, for ctest's list.
# shellcheck disable=SC2016
stub "$work/bin/cmake" 'echo "cmake $*" >>"$ZEMBROLT_LOG"
compat="" dir="" foreign=""
for arg; do
    case $arg in -DZEMBROLT_COMPAT_DIR=*) compat=${arg#*=} ;; esac
    case $arg in -DZEMBROLT_FOREIGN_BUILDS=*) foreign=${arg#*=} ;; esac
    [ "$dir" = -B ] && dir=$arg && mkdir -p "$dir"
    [ "$arg" = -B ] && dir=-B
done
[ -z "$dir" ] || [ "$dir" = -B ] || { echo "$compat" >"$dir/compat"; echo "$foreign" >"$dir/foreign-builds"; }
exit 0'
# One SDL test on each stack configured; ZEMBROLT_UNRUN names a stack
# whose tests are listed but do not run, ZEMBROLT_TIMEDOUT one whose tests
# start and time out.
# shellcheck disable=SC2016
stub "$work/bin/ctest" 'dir=${PWD##*/}
tests="installed-sdl:main_loop"
[ -s compat ] && [ -n "$(cat compat)" ] && tests="$tests second-sdl:main_loop_sdl12compat"
[ -s foreign-builds ] && [ -n "$(cat foreign-builds)" ] && tests="$tests foreign:foreign_i386_classic"
case " $* " in *" -N "*)
    for test in $tests; do
        case " $* " in *" ^${test%%:*}\$ "*) echo "  Test #1: ${test#*:}" ;; esac
    done
    exit 0 ;;
esac
echo "ctest in $dir" >>"$ZEMBROLT_LOG"
# The package check, in the g++ suite, writes its steps to the progress
# file: each must be on the screen while the suite still runs (where
# ZEMBROLT_SHOWN is set; the wait guards only against a hang).
if [ "$dir" = build ] && [ -n "${ZEMBROLT_SHOWN:-}" ]; then
    [ -n "${ZEMBROLT_PROGRESS:-}" ] || { echo "no progress file for the package check"; exit 9; }
    echo "    debian_package: == lintian: started" >>"$ZEMBROLT_PROGRESS"
    waited=0
    until grep -q "debian_package: == lintian: started" "$ZEMBROLT_OUT"; do
        waited=$((waited + 1))
        [ "$waited" -lt 600 ] || { echo "the package check'"'"'s step was not shown"; exit 9; }
        sleep 0.1
    done
fi
case " $ZEMBROLT_FAILING " in *" $dir "*)
    echo "0% tests passed, 1 tests failed out of 1"; exit 8 ;; esac
failed=0
for test in $tests; do
    if [ "${test%%:*}" = "$ZEMBROLT_TIMEDOUT" ]; then
        echo "1/2 Test #1: ${test#*:} ..........***Timeout 1500.01 sec"
        failed=1
    elif [ "${test%%:*}" != "$ZEMBROLT_UNRUN" ]; then
        echo "1/2 Test #1: ${test#*:} ..........   Passed    0.01 sec"
    fi
done
[ "$failed" = 0 ] || { echo "50% tests passed, 1 tests failed out of 2"; exit 8; }
echo "100% tests passed, 0 tests failed out of 1"'
suites() {
    ci=$1 failing=$2
    : >"$work/log"
    status=0
    if [ -n "$ci" ]; then
        env CI="$ci" ZEMBROLT_LOG="$work/log" ZEMBROLT_FAILING="$failing" PATH="$work/bin:$PATH" ZEMBROLT_OUT="$work/out" ZEMBROLT_SHOWN="${shown:-}" \
            ZEMBROLT_COMPAT="${compat:-}" ZEMBROLT_UNRUN="${unrun:-}" ZEMBROLT_TIMEDOUT="${timedOut:-}" \
            ZEMBROLT_ARCHITECTURES="${architectures:-}" ZEMBROLT_ABSENT="${absent:-}" \
            ZEMBROLT_BROKEN="${broken:-}" sh "$tree/tools/test.sh" >"$work/out" 2>&1 || status=$?
    else
        env -u CI ZEMBROLT_LOG="$work/log" ZEMBROLT_FAILING="$failing" PATH="$work/bin:$PATH" ZEMBROLT_OUT="$work/out" ZEMBROLT_SHOWN="${shown:-}" \
            ZEMBROLT_COMPAT="${compat:-}" ZEMBROLT_UNRUN="${unrun:-}" ZEMBROLT_TIMEDOUT="${timedOut:-}" \
            ZEMBROLT_ARCHITECTURES="${architectures:-}" ZEMBROLT_ABSENT="${absent:-}" \
            ZEMBROLT_BROKEN="${broken:-}" sh "$tree/tools/test.sh" >"$work/out" 2>&1 || status=$?
    fi
    [ "${stopsEarly:-}" = yes ] && return
    for dir in build build-sanitize; do
        grep -qx "ctest in $dir" "$work/log" || fail "tools/test.sh (CI='$ci', failing: '$failing') did not run the tests in $dir"
    done
}
configured() { grep "^cmake -S \. -B $1 " "$work/log" | grep -q -- "$2"; }

shown=yes
suites true ""
shown=""
[ "$status" = 0 ] || { cat "$work/out"; fail "tools/test.sh under CI failed with both suites passing"; }
for dir in build build-sanitize; do
    for option in -DZEMBROLT_WERROR=ON -DZEMBROLT_REQUIRE_ALL=ON; do
        configured "$dir" "$option" || fail "tools/test.sh under CI configures $dir without $option"
    done
done
suites "" ""
[ "$status" = 0 ] || { cat "$work/out"; fail "tools/test.sh failed with both suites passing"; }
configured build -DZEMBROLT_WERROR=OFF || fail "tools/test.sh outside CI treats warnings as errors"
for failing in build-sanitize build "build build-sanitize"; do
    suites true "$failing"
    [ "$status" != 0 ] || fail "tools/test.sh passed with the suite in $failing failing"
done
# With a second SDL to be had, both suites are configured for it, and the
# summary names each stack whose tests ran; a stack asked for whose tests
# did not run fails, and is not named.
compat=/somewhere/sdl12-compat
suites true ""
[ "$status" = 0 ] || { cat "$work/out"; fail "tools/test.sh failed with both stacks' tests passing"; }
for dir in build build-sanitize; do
    configured "$dir" "-DZEMBROLT_COMPAT_DIR=$compat" ||
        fail "tools/test.sh does not hand the second SDL to CMake in $dir"
done
sed -n '/^== summary/,$p' "$work/out" | grep -q 'SDL: installed; and sdl12-compat' ||
    { cat "$work/out"; fail "the summary does not name both stacks that ran"; }
# A test that timed out gave no result: it does not count as run.
for unrun in installed-sdl second-sdl; do
    stack=installed ranNone="no test ran on the installed SDL"
    [ "$unrun" = second-sdl ] && stack=sdl12-compat ranNone="no test ran on sdl12-compat"
    for timedOut in "" "$unrun"; do
        how="did not run"
        [ -n "$timedOut" ] && how="timed out"
        suites true ""
        [ "$status" != 0 ] || fail "tools/test.sh passed with the $stack stack's tests $how"
        sed -n '/^== summary/,$p' "$work/out" | grep -q "$ranNone" ||
            { cat "$work/out"; fail "the summary does not say that no test ran on the $stack stack, whose tests $how"; }
        sed -n '/^== summary/,$p' "$work/out" | grep -q "SDL: .*$stack" &&
            fail "the summary names the $stack stack, whose tests $how"
    done
done
compat="" unrun="" timedOut=""
# The other architectures: one whose packages the archive lacks is
# skipped, in CI too, and the summary says which and why.
architectures="i386 s390x" absent=s390x
for ci in true ""; do
    suites "$ci" ""
    [ "$status" = 0 ] || { cat "$work/out"; fail "tools/test.sh (CI='$ci') failed with s390x's packages absent"; }
    sed -n '/^== summary/,$p' "$work/out" |
        grep -q '^other architectures: asked for i386 s390x; built i386; skipped s390x (the archive lacks these of its packages (404): libc6 zlib1g)$' ||
        { cat "$work/out"; fail "the summary (CI='$ci') does not say that s390x was skipped, and why"; }
done
# In CI: none built, a build that fails, or no architecture test run fails.
absent="i386 s390x" stopsEarly=yes
suites true ""
[ "$status" != 0 ] || fail "tools/test.sh under CI passed with no architecture built"
absent="" broken=i386
suites true ""
[ "$status" != 0 ] || fail "tools/test.sh under CI passed with the i386 build failing"
broken="" unrun=foreign stopsEarly=""
suites true ""
[ "$status" != 0 ] || fail "tools/test.sh under CI passed with no architecture test run"
architectures="" absent="" broken="" unrun=""

# tools/debian-package.sh with every tool it runs stood in, each step's
# own passing unless ZEMBROLT_FAILING names it: with all passing it exits
# 0; with one failing it goes on to the steps after it, and exits non-zero.
# The stand-in apt-get installs no qemu-user-binfmt, so that nothing is
# registered with the kernel.
tree=$work/package
mkdir -p "$tree/tools" "$tree/tests/packaging" "$tree/packaging"
cp "$source/tools/debian-package.sh" "$tree/tools/"
: >"$tree/packaging/changelog"
# shellcheck disable=SC2016 # expanded by the stand-ins
{
    stub "$tree/tools/debian-source.sh" 'mkdir -p "$1/zembrolt-1.0.0" && echo "$1/zembrolt_1.0.0.dsc"'
    stub "$tree/tests/packaging/appstream-compose.sh" 'exit 0'
    stub "$work/pkgbin/apt-get" 'case " $* " in *" qemu-user-binfmt "*) exit 1 ;; esac'
    stub "$work/pkgbin/dpkg-parsechangelog" 'echo 1.0.0'
    stub "$work/pkgbin/dpkg" '[ "$1" = --print-architecture ] && echo amd64; exit 0'
    stub "$work/pkgbin/chown" 'exit 0'
    stub "$work/pkgbin/mount" 'exit 1'
    stub "$work/pkgbin/unshare" '[ "$1" = -n ] && shift; exec "$@"'
    stub "$work/pkgbin/setpriv" 'while [ "${1#--}" != "$1" ]; do shift; done; exec "$@"'
    stub "$work/pkgbin/dpkg-buildpackage" 'arch=amd64
for arg; do case $arg in arm64) arch=arm64 ;; esac; done
echo "1/1 Test #1: math .....   Passed    0.01 sec"
echo package >"../zembrolt_1.0.0_$arch.deb" && : >"../zembrolt_1.0.0_$arch.changes"'
    stub "$work/pkgbin/cmake" 'while [ $# -gt 1 ] && [ "$1" != -B ]; do shift; done
[ "$1" != -B ] || mkdir -p "$2"'
    stub "$work/pkgbin/cpack" 'echo package >zembrolt_1.0.0_amd64.deb'
    stub "$work/pkgbin/dpkg-deb" 'case $1 in
    -c) echo "-rwxr-xr-x root/root 9 2027-01-01 00:00 ./usr/games/zembrolt" ;;
    -x) mkdir -p "$3/usr/share/games" "$3/usr/games" && echo launcher >"$3/usr/games/zembrolt" ;;
    -f) case $2 in *arm64*) echo arm64 ;; *) echo amd64 ;; esac ;;
esac'
    stub "$work/pkgbin/readelf" 'echo "  Machine: AArch64"'
    stub "$work/pkgbin/timeout" 'echo "zembrolt: cannot start SDL video: no display was found" >&2; exit 1'
    stub "$work/pkgbin/lintian-explain-tags" 'exit 1'
    for tool in blhc lintian autopkgtest piuparts; do
        stub "$work/pkgbin/$tool" "case \" \$ZEMBROLT_FAILING \" in *\" $tool \"*) echo \"$tool failed\"; exit 1 ;; esac"
    done
}
for failing in "" lintian autopkgtest piuparts; do
    status=0
    env ZEMBROLT_FAILING="$failing" PATH="$work/pkgbin:$PATH" sh "$tree/tools/debian-package.sh" \
        "$work/package-out" >"$work/out" 2>&1 </dev/null || status=$?
    if [ -z "$failing" ]; then
        if [ "$status" != 0 ] || grep -q '^FAIL ' "$work/out"; then
            cat "$work/out"
            fail "debian-package.sh with every step passing ended with $status"
        fi
        continue
    fi
    [ "$status" != 0 ] || { cat "$work/out"; fail "debian-package.sh exited 0 with $failing failing"; }
    grep -q '^FAIL ' "$work/out" || fail "debian-package.sh printed no FAIL line with $failing failing"
    grep -q '^PASS cross-arm64 ' "$work/out" ||
        { cat "$work/out"; fail "debian-package.sh stopped after $failing failed"; }
done

# tools/ensure-sdl.sh with a stand-in package manager.
tree=$work/sdl
mkdir -p "$tree/tools"
cp "$source/tools/ensure-sdl.sh" "$source/tools/ensure-packages.sh" "$source/tools/root-or-sudo.sh" \
    "$tree/tools/"
# shellcheck disable=SC2016
stub "$work/sdlbin/apt-get" 'echo "apt-get $*" >>"$ZEMBROLT_LOG"'
# shellcheck disable=SC2016
stub "$work/sdlbin/dpkg-query" 'case " $* " in
    *" $ZEMBROLT_INSTALLED "*) echo "install ok installed" ;;
    *) echo "unknown ok not-installed" ;; esac'
stub "$work/sdlbin/id" 'echo 0'
# shellcheck disable=SC2016
stub "$work/sdlbin/pkg-config" '[ "$*" = "--exists sdl" ] && [ -n "$ZEMBROLT_INSTALLED" ]'
for installed in libsdl1.2-compat-dev libsdl1.2-dev ""; do
    : >"$work/log"
    status=0
    (cd "$tree" && env ZEMBROLT_LOG="$work/log" ZEMBROLT_INSTALLED="$installed" \
        PATH="$work/sdlbin:$PATH" sh tools/ensure-sdl.sh) >"$work/out" 2>&1 || status=$?
    [ "$status" = 0 ] || { cat "$work/out"; fail "ensure-sdl.sh with '$installed' installed failed"; }
    asked=$(grep ' install ' "$work/log" || true)
    if [ -n "$installed" ]; then
        [ -z "$asked" ] || fail "ensure-sdl.sh with $installed installed asked for: $asked"
    else
        echo "$asked" | grep -q ' libsdl1.2-dev$' || fail "ensure-sdl.sh with no SDL 1.2 did not install libsdl1.2-dev"
    fi
done
# ensure-packages.sh installs only what is missing, and with
# --no-recommends only what the packages depend on.
for recommends in "" --no-recommends; do
    : >"$work/log"
    (cd "$tree" && env ZEMBROLT_LOG="$work/log" ZEMBROLT_INSTALLED=present PATH="$work/sdlbin:$PATH" \
        sh tools/ensure-packages.sh $recommends present missing) >"$work/out" 2>&1 ||
        { cat "$work/out"; fail "ensure-packages.sh $recommends failed"; }
    asked=$(grep ' install ' "$work/log" || true)
    case $recommends in
        "") wanted="apt-get install -y -q missing" ;;
        *) wanted="apt-get install -y -q --no-install-recommends missing" ;;
    esac
    [ "$asked" = "$wanted" ] || fail "ensure-packages.sh $recommends asked for '$asked', not '$wanted'"
done
# make run, make test and make deb take SDL through ensure-sdl.sh only.
named=$(cd "$source" && SDL_VIDEODRIVER=dummy make -n run test deb build 2>/dev/null)
named=$(echo "$named" | grep 'libsdl1\.2' || true)
[ -z "$named" ] || fail "make names an SDL package itself: $named"

# make run with no display says so, and how to run it in Xvfb, before it
# builds anything.
status=0
(cd "$source" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER make run) >"$work/out" 2>&1 ||
    status=$?
[ "$status" != 0 ] || fail "make run with no display succeeded"
grep -q 'needs a display.*tools/with-xvfb\.sh 640x480 make run' "$work/out" ||
    { cat "$work/out"; fail "make run with no display does not point to tools/with-xvfb.sh"; }

# tools/with-xvfb.sh where Xvfb is missing names the package to install,
# and runs nothing: a PATH with only the tools it uses besides Xvfb.
mkdir "$work/noxvfb"
for tool in sh mktemp setsid grep sleep head rm kill; do
    found=$(command -v "$tool") && [ "${found#/}" != "$found" ] && ln -s "$found" "$work/noxvfb/$tool"
done
status=0
PATH=$work/noxvfb "$source/tools/with-xvfb.sh" 64x64 sh -c 'echo ran >"$1"' sh "$work/ran" \
    2>"$work/errors" || status=$?
[ "$status" = 1 ] || fail "with-xvfb.sh without Xvfb ended with $status, not 1"
grep -q 'install the xvfb package' "$work/errors" ||
    { cat "$work/errors"; fail "with-xvfb.sh without Xvfb does not name the xvfb package"; }
[ ! -e "$work/ran" ] || fail "with-xvfb.sh without Xvfb ran the command"

# The checks of tools/with-xvfb.sh, the last, need an X server to start.
if ! command -v Xvfb >/dev/null 2>&1 || ! command -v xdpyinfo >/dev/null 2>&1; then
    echo "skipped: the checks of tools/with-xvfb.sh need Xvfb and xdpyinfo (install xvfb x11-utils)"
    finish "the project's scripts, but for those"
fi

# tools/with-xvfb.sh names its display, the one the command is given, and
# ends with the command's status.
for code in 0 3; do
    status=0
    # shellcheck disable=SC2016 # expanded by the command's shell
    "$source/tools/with-xvfb.sh" 64x64 sh -c 'echo "$DISPLAY" >"$1"; exit "$2"' sh "$work/display" "$code" \
        2>"$work/errors" || status=$?
    [ "$status" = "$code" ] || fail "with-xvfb.sh ended with $status for a command that ended with $code"
    named=$(sed -n 's/^with-xvfb\.sh: Xvfb on DISPLAY=//p' "$work/errors")
    given=$(cat "$work/display" 2>/dev/null || true)
    if [ -z "$named" ] || [ "$named" != "$given" ]; then
        fail "with-xvfb.sh named display '$named' on stderr; the command had '$given'"
    fi
done

# tools/with-xvfb.sh, as a terminal runs it: in a process group of its own,
# SIGINT not ignored (a background job of this script would ignore it).
# Its trace (the input preload's, with Space up and no quit request of its
# own) shows when its loop runs: until then a quit signal ends it at once.
(cd "$data" && exec setsid env --default-signal=INT "$source/tools/with-xvfb.sh" 640x480 \
    env LD_PRELOAD="$preload" ZEMBROLT_SPACE=up ZEMBROLT_QUIT_DRAINS=-1 ZEMBROLT_TRACE="$work/trace" \
    "$program" >/dev/null 2>"$work/errors") &
group=$!
cleanUp() {
    kill -KILL "-$group" 2>/dev/null || true
    [ -z "${xvfb:-}" ] || kill -KILL "$xvfb" 2>/dev/null || true
}
children() { cat "/proc/$group/task/$group/children" 2>/dev/null || true; }
findProcesses() {
    xvfb="" zembrolt=""
    for pid in $(children); do
        case $(readlink "/proc/$pid/exe" 2>/dev/null) in
            */Xvfb) xvfb=$pid ;;
            "$program") zembrolt=$pid ;;
        esac
    done
    [ -n "$xvfb" ] && [ -n "$zembrolt" ]
}
cpuTicks() { sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | awk '{ print $12 + $13 }'; }
pastSetUp() { [ -s "$work/trace" ]; }
ranOn() { [ "$(cpuTicks "$zembrolt")" -ge "$1" ] 2>/dev/null; }
taken() { ! grep -q '^ShdPnd:[[:space:]]*0*[1-9a-f]' "/proc/$zembrolt/status" 2>/dev/null; }
gone() { [ ! -e "/proc/$1" ] || grep -q ') Z ' "/proc/$1/stat" 2>/dev/null; }
alive() { [ -e "/proc/$1" ] && ! grep -q ') Z ' "/proc/$1/stat" 2>/dev/null; }
if ! waitFor findProcesses; then
    fail "with-xvfb.sh did not start both Xvfb and the program"
else
    tr '\0' ' ' <"/proc/$xvfb/cmdline" | grep -q ' -noreset ' || fail "Xvfb runs without -noreset"
    waitFor pastSetUp || fail "the program's loop did not start"
    # Its loop runs: 0.1 s of CPU time more.
    waitFor ranOn $(($(cpuTicks "$zembrolt") + 10)) || fail "the program's loop does not run"
    kill -INT "-$group" 2>/dev/null || true
    waitFor taken || fail "the program did not take the SIGINT"
    waitFor ranOn $(($(cpuTicks "$zembrolt") + 10)) || fail "the program stopped on the first Ctrl+C"
    alive "$xvfb" || fail "Ctrl+C reached Xvfb"
    alive "$group" || fail "Ctrl+C ended with-xvfb.sh"
    kill -INT "-$group" 2>/dev/null || true
    waitFor gone "$group" || fail "with-xvfb.sh did not end on the second Ctrl+C"
    status=0
    wait "$group" || status=$?
    [ "$status" = 0 ] || { cat "$work/errors"; fail "with-xvfb.sh ended with $status on two Ctrl+Cs, not the program's 0"; }
    waitFor gone "$xvfb" || fail "with-xvfb.sh left its Xvfb running"
fi

finish "the project's scripts"
