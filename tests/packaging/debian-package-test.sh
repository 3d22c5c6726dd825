#!/bin/sh
# SPDX-License-Identifier: MIT
# The Debian source package, built and tested as Debian does, in a fresh
# minimal root of this machine's own release (sid on unstable):
#   debian-package-test.sh SOURCE_DIR LOG_DIR
# runs tools/fresh-root.sh RELEASE LOG_DIR debian-package, which builds the
# package offline with its tests, checks it with blhc and lintian, builds it
# again to compare, runs autopkgtest, and cross-builds it for arm64
# (tools/debian-package.sh). Skipped (status 77), saying why, where this is
# not root or there is no debootstrap; under CI, which has both, it fails
# instead.
set -eu
source=$(cd "$1" && pwd) logs=$2
skip() {
    echo "skipped: $*"
    [ "${CI:-}" = true ] && exit 1
    exit 77
}
[ "$(id -u)" = 0 ] || skip "needs root (debootstrap, chroot)"
command -v debootstrap >/dev/null 2>&1 || skip "needs debootstrap"
# A container may run as root without the right to mount (the root needs
# /proc): that is the machine's choice, and skipped under CI too.
probe=$(mktemp -d)
if ! mount -t tmpfs -o size=1m zembrolt-probe "$probe" 2>/dev/null; then
    rmdir "$probe"
    echo "skipped: this machine lets root mount nothing (a fresh root needs /proc)"
    exit 77
fi
umount "$probe"
rmdir "$probe"
release=$(sed -n "s/^VERSION_CODENAME=//p" /etc/os-release 2>/dev/null | tr -d "\"")
[ -n "$release" ] || skip "this system names no release in /etc/os-release"
# Unstable names the coming release in os-release (forky), as testing does;
# its apt takes the Debian archive's sid, where testing's takes the release.
# shellcheck disable=SC2016 # apt expands $(CODENAME), not the shell
codenames=$(apt-get indextargets --format '$(CODENAME)' 'Origin: Debian' 'Label: Debian' \
    2>/dev/null | sort -u)
case $(cat /etc/debian_version 2>/dev/null) in
    */sid)
        if echo "$codenames" | grep -qx sid && ! echo "$codenames" | grep -qx "$release"; then
            release=sid
        fi
        ;;
esac
echo "release: $release"
# CTest shows a test's output only once it ends, and this one takes many
# minutes: under make test, each line also goes to ZEMBROLT_PROGRESS,
# which tools/test.sh shows as it grows.
if [ -z "${ZEMBROLT_PROGRESS:-}" ]; then
    exec "$source/tools/fresh-root.sh" "$release" "$logs" debian-package
fi
status=$(mktemp)
trap 'rm -f "$status"' EXIT
{
    ended=0
    "$source/tools/fresh-root.sh" "$release" "$logs" debian-package || ended=$?
    echo "$ended" >"$status"
} 2>&1 | while IFS= read -r line; do
    printf '%s\n' "$line"
    printf '    debian_package: %s\n' "$line" >>"$ZEMBROLT_PROGRESS"
done
exit "$(cat "$status")"
