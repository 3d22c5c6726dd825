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
if [ "$(id -u)" = 0 ]; then
    sudo=""
elif command -v sudo >/dev/null 2>&1; then
    sudo="sudo"
else
    echo "Please add these architectures, as root: dpkg --add-architecture for$missing, then apt-get update" >&2
    exit 1
fi
echo "Adding Debian architectures:$missing"
for arch in $missing; do
    $sudo dpkg --add-architecture "$arch"
done
$sudo apt-get update -q
