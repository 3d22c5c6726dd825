#!/bin/sh
# SPDX-License-Identifier: MIT
# Lets apt fetch the packages of the Debian architectures named on the
# command line (dpkg --add-architecture, then one apt-get update), directly
# as root, through sudo otherwise. Installs nothing: the cross builds
# unpack what they need (tools/cross-build.sh). Where it cannot, names the
# command and fails.
set -e
missing=""
for arch in "$@"; do
    dpkg --print-foreign-architectures | grep -qx "$arch" || missing="$missing $arch"
done
[ -z "$missing" ] && exit 0
# shellcheck source=tools/root-or-sudo.sh
. "$(dirname "$0")/root-or-sudo.sh"
sudo=$(rootOrSudo "add these architectures, as root: dpkg --add-architecture for$missing, then apt-get update") || exit 1
echo "Adding Debian architectures:$missing"
for arch in $missing; do
    $sudo dpkg --add-architecture "$arch"
done
$sudo apt-get update -q
