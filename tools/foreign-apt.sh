#!/bin/sh
# SPDX-License-Identifier: MIT
# An apt state of the project's own, from which the cross builds fetch the
# packages of other Debian architectures, leaving this machine's dpkg
# architectures and package lists as they were:
#   tools/foreign-apt.sh DIR ARCH...
# writes DIR/apt.conf (for APT_CONFIG), with DIR's own lists and cache and
# this machine's sources, and brings its lists up to date for this machine's
# architecture and the ones named (only what changed is fetched again).
# Needs no root. Fails, naming what failed, where apt cannot update them.
set -e
[ $# -ge 2 ] || { echo "usage: foreign-apt.sh DIR ARCH..." >&2; exit 2; }
dir=$1
shift
mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
dir=$(cd "$dir" && pwd)
architectures="\"$(dpkg --print-architecture)\";"
for arch in "$@"; do
    architectures="$architectures \"$arch\";"
done
# As root, apt would hand the download to its unprivileged user, who
# cannot write here.
sandbox=""
[ "$(id -u)" = 0 ] && sandbox='APT::Sandbox::User "root";'
cat >"$dir/apt.conf" <<END
Dir::State "$dir/";
Dir::State::Lists "$dir/lists/";
Dir::State::status "/var/lib/dpkg/status";
Dir::Cache "$dir/cache/";
APT::Architectures { $architectures };
$sandbox
END
echo "== package lists for $*, in $dir"
started=$(date +%s)
APT_CONFIG=$dir/apt.conf apt-get update -q >"$dir/update.log" 2>&1 ||
    { tail -n 20 "$dir/update.log" >&2; echo "foreign-apt.sh: apt-get update failed for $*" >&2; exit 1; }
echo "   up to date ($(($(date +%s) - started)) s)"
