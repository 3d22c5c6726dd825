#!/bin/sh
# SPDX-License-Identifier: MIT
# Tries the README's commands as a newcomer would, on a bare Debian system:
#   tools/fresh-root.sh RELEASE [OUT_DIR [STEP...]]
# makes a minimal root of RELEASE (bookworm, trixie, ...) with debootstrap,
# copies this checkout into it (committed or not, without build folders),
# and runs there, in order: the prerequisites line, make test, make run on
# the dummy driver, make deb, installing the package and starting it,
# make bench, CI's command, and the Debian source package built and tested
# as Debian does (tools/debian-package.sh) (or only the steps named:
# prerequisites, make-test, make-run, make-deb, install-package,
# make-bench, ci, debian-package; the prerequisites always run). Prints
# each step as it starts, with the time, the PASS, FAIL and SKIP lines of
# its own steps as they come, and PASS or FAIL for each with the seconds
# it took; exits non-zero if any failed. The logs are kept in OUT_DIR (by
# default /var/tmp/zembrolt-RELEASE-logs): OUT_DIR/STEP.log for each step,
# and OUT_DIR/debian-package/ the package check's own, copied out of the
# root before it goes. Needs root and debootstrap. The root is unmounted
# and removed however the script ends, interrupted or not. Two runs at once
# share nothing: each has a root of its own, and a second run given the
# same OUT_DIR waits for the first.
set -u
release=${1:?usage: tools/fresh-root.sh RELEASE [OUT_DIR [STEP...]]}
out=${2:-/var/tmp/zembrolt-$release-logs}
shift
[ $# -gt 0 ] && shift
steps=" $* "
checkout=$(cd "$(dirname "$0")/.." && pwd)
# The Debian archive that this machine's own apt uses (ZEMBROLT_MIRROR
# overrides it): apt knows it by the Release file's origin and label, which
# the security archive and third-party sources do not share.
# shellcheck disable=SC2016 # apt expands $(REPO_URI), not the shell
mirror=${ZEMBROLT_MIRROR:-$(apt-get indextargets --format '$(REPO_URI)' 'Origin: Debian' \
    'Label: Debian' 2>/dev/null | sort -u | head -n 1)}
[ -n "$mirror" ] || { echo "fresh-root.sh: this machine's apt sources name no Debian archive (run apt-get update, or set ZEMBROLT_MIRROR)" >&2; exit 2; }

[ "$(id -u)" = 0 ] || { echo "fresh-root.sh: needs root (debootstrap, chroot, mount)" >&2; exit 2; }
command -v debootstrap >/dev/null 2>&1 ||
    { echo "fresh-root.sh: needs debootstrap (apt-get install debootstrap)" >&2; exit 2; }

root=$(mktemp -d "/var/tmp/zembrolt-root-$release.XXXXXX")
# The new system's /: every user of it must get through.
chmod 755 "$root"
mounted=""
# The package check's logs, which its FAIL lines name, outlive the root.
copyLogs() {
    if [ -d "$root/var/tmp/debian-package" ]; then
        mkdir -p "$out/debian-package"
        cp "$root"/var/tmp/debian-package/*.log "$out/debian-package/" 2>/dev/null || true
    fi
}
cleanup() {
    copyLogs
    # Whatever still runs inside the root (an interrupted step) goes first.
    for proc in /proc/[0-9]*; do
        [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ] && kill -9 "${proc#/proc/}" 2>/dev/null
    done
    # Innermost first; a lazy unmount where something still holds a mount.
    for point in $mounted; do
        umount -R "$point" 2>/dev/null || umount -R -l "$point" 2>/dev/null || true
    done
    mounted=""
    # Only once nothing is mounted below it, so that rm never reaches /dev.
    if ! grep -q " $root/" /proc/mounts; then
        rm -rf "$root"
    else
        echo "fresh-root.sh: $root still has mounts; left in place" >&2
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

mkdir -p "$out"
out=$(cd "$out" && pwd)
# One run at a time in a log folder: a second one waits for the first.
exec 9>"$out/.lock"
if ! flock -n 9; then
    echo "== $release: another run is writing to $out; waiting for it to end"
    flock 9
fi
rm -rf "$out"/*.log "$out/debian-package"
echo "== $release: debootstrap --variant=minbase into $root"
if ! debootstrap --variant=minbase "$release" "$root" "$mirror" >"$out/debootstrap.log" 2>&1; then
    tail -n 20 "$out/debootstrap.log"
    echo "FAIL debootstrap"
    exit 1
fi

mount -t proc proc "$root/proc" && mounted="$root/proc $mounted"
mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys" && mounted="$root/sys $mounted"
mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" && mounted="$root/dev $mounted"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# A mirror's Release file of a suite that changes daily (unstable) can be
# past its Valid-Until date, as on a snapshot of the archive: apt would
# refuse it as expired, and no step could install anything. Its signature
# is still checked.
chroot "$root" apt-get update -q >"$out/apt-update.log" 2>&1
if grep -q 'is expired' "$out/apt-update.log"; then
    echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99valid-until"
    echo "== $release: the mirror's Release file is past its Valid-Until date; apt in the root accepts it"
fi

# The checkout as it stands, .git included (the package takes its dates
# from the last commit), build folders left out.
mkdir -p "$root/root/zembrolt"
tar -C "$checkout" --exclude='./build' --exclude='./build-*' --exclude='./sdl12-compat' -cf - . |
    tar -C "$root/root/zembrolt" -xf -

# The README's commands, each in a login-like environment of its own.
failed=0
step() {
    name=$1
    shift
    case $steps in
        "  " | *" $name "*) ;;
        *) [ "$name" = prerequisites ] || return 0 ;;
    esac
    start=$(date +%s)
    echo "== $name: started at $(date -u +%H:%M:%S) UTC (log: $out/$name.log)"
    # The step's own PASS, FAIL, SKIP and == lines as they come; the whole
    # output in its log.
    rm -f "$out/.status"
    {
        chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb PATH=/usr/sbin:/usr/bin:/sbin:/bin \
            LANG=C.UTF-8 "$@" 2>&1
        echo $? >"$out/.status"
    } | tee "$out/$name.log" | grep --line-buffered -E '^(PASS|FAIL|SKIP|NOTE|==) ' | sed -u 's/^/    /'
    status=$(cat "$out/.status" 2>/dev/null || echo 1)
    took=$(($(date +%s) - start))
    copyLogs
    if [ "$status" = 0 ]; then
        echo "PASS $name (${took} s)"
    else
        echo "FAIL $name (status $status after ${took} s; log: $out/$name.log)"
        tail -n 15 "$out/$name.log" | sed 's/^/    /'
        failed=$((failed + 1))
    fi
}

in_checkout() {
    step "$1" /bin/sh -c "cd /root/zembrolt && $2"
}

# Space held and a quit request after the landing, through the test
# preload that make test has built: the run must draw the landed frame and
# end with status 0.
preload=/root/zembrolt/build/tests/libzembrolt_input_preload.so
landed="grep '^frame ' /tmp/trace | tail -n 1 | grep -qx 'frame 289 341'"

step prerequisites /bin/sh -c 'apt-get update && apt-get install -y make git'
in_checkout make-test 'make test'
in_checkout make-run "SDL_VIDEODRIVER=dummy LD_PRELOAD=$preload ZEMBROLT_TRACE=/tmp/trace make run && $landed"
in_checkout make-deb 'make deb'
in_checkout install-package "apt-get install -y ./build/zembrolt_*.deb && mkdir -p /tmp/elsewhere && cd /tmp/elsewhere && SDL_VIDEODRIVER=dummy LD_PRELOAD=$preload ZEMBROLT_TRACE=/tmp/trace /usr/games/zembrolt && $landed"
in_checkout make-bench 'make bench'
in_checkout ci 'make clean && CI=true bash .ci/run'
in_checkout debian-package "ZEMBROLT_LOGS_SHOWN='$out/debian-package' tools/debian-package.sh /var/tmp/debian-package"

if [ "$failed" = 0 ]; then
    echo "== $release: every step passed"
else
    echo "== $release: $failed step(s) failed"
fi
[ "$failed" = 0 ]
