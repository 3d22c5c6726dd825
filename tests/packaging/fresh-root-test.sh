#!/bin/sh
# SPDX-License-Identifier: MIT
# tools/fresh-root.sh removes its root only once nothing is mounted below
# it: rm -rf would otherwise walk into the host's /dev and /sys, which the
# root has bind-mounted.
#   fresh-root-test.sh SOURCE_DIR
# debootstrap and chroot are stood in for, and mount puts a tmpfs holding a
# canary file where the script asks for a bind mount; umount first fails,
# as with a mount still in use. The canaries must survive the cleanup, and
# the root be left in place with its mounts. Needs root (mount).
set -eu
source=$(cd "$1" && pwd)
if [ "$(id -u)" != 0 ]; then
    echo "skipped: needs root, to mount"
    exit 0
fi
work=$(mktemp -d)
root=""
cleanUp() {
    if [ -n "$root" ]; then
        for point in proc sys dev; do umount "$root/$point" 2>/dev/null || true; done
        grep -q " $root/" /proc/mounts || rm -rf "$root"
    fi
    rm -rf "$work"
}
trap cleanUp EXIT
stub() {
    printf '#!/bin/sh\n%s\n' "$2" >"$work/bin/$1"
    chmod +x "$work/bin/$1"
}
mkdir "$work/bin"
# shellcheck disable=SC2016 # expanded by the stand-ins
stub debootstrap 'dir=$2
[ "$1" = --variant=minbase ] && dir=$3
mkdir -p "$dir/proc" "$dir/sys" "$dir/dev" "$dir/etc" "$dir/root"'
stub chroot 'exit 0'
# shellcheck disable=SC2016
stub mount 'case " $* " in *" --make-rslave "*) exit 0 ;; esac
for point; do :; done
/bin/mount -t tmpfs canary "$point" && echo canary >"$point/canary"'
# Busy at first: only the lazy unmount, the last try, would work, and it
# fails too here.
stub umount 'exit 32'
# Its own status is every step's, stood in for: only the cleanup counts.
PATH="$work/bin:$PATH" ZEMBROLT_MIRROR=http://mirror.invalid/debian \
    sh "$source/tools/fresh-root.sh" test-release "$work/logs" >"$work/out" 2>&1 || true
root=$(sed -n 's/^== test-release: debootstrap --variant=minbase into //p' "$work/out")
failures=0
if [ -z "$root" ]; then
    cat "$work/out"
    echo "FAIL: fresh-root.sh did not make its root"
    exit 1
fi
for point in proc sys dev; do
    if [ ! -f "$root/$point/canary" ]; then
        echo "FAIL: fresh-root.sh removed what is mounted at $point in its root"
        failures=$((failures + 1))
    fi
done
grep -q 'still has mounts; left in place' "$work/out" ||
    { cat "$work/out"; echo "FAIL: fresh-root.sh did not say that it left its root"; failures=$((failures + 1)); }
[ "$failures" = 0 ] && echo "fresh-root.sh's cleanup: all checks passed"
exit "$failures"
