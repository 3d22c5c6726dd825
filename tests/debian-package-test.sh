#!/bin/sh
# SPDX-License-Identifier: MIT
# The Debian source package, built and tested as Debian does, in a fresh
# minimal root of this machine's own release:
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
release=$(sed -n "s/^VERSION_CODENAME=//p" /etc/os-release 2>/dev/null | tr -d "\"")
[ -n "$release" ] || skip "this system names no release in /etc/os-release"
exec "$source/tools/fresh-root.sh" "$release" "$logs" debian-package
