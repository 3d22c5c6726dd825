#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the Debian packages named on the command line that are missing:
# directly as root, through sudo otherwise, and where neither can install
# them, names them and fails. With --no-recommends first, installs only
# what the packages depend on.
set -e
recommends=""
if [ "$1" = --no-recommends ]; then
    recommends=--no-install-recommends
    shift
fi
missing=""
for package in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    case "$status" in
        *"install ok installed"*) ;;
        *) missing="$missing $package" ;;
    esac
done
[ -z "$missing" ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
    echo "Please install these packages (Debian names):$missing" >&2
    exit 1
fi
# shellcheck source=tools/root-or-sudo.sh
. "$(dirname "$0")/root-or-sudo.sh"
sudo=$(rootOrSudo "install these packages, as root:  apt-get install$missing") || exit 1
echo "Installing Debian packages:$missing"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
# shellcheck disable=SC2086
$sudo apt-get install -y -q $recommends $missing
