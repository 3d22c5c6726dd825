#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds and tests Zembrolt's Debian source package the way Debian does,
# on a system set aside for it (it installs packages and adds the arm64
# architecture; tools/fresh-root.sh RELEASE DIR debian-package runs it in
# a fresh root):
#   tools/debian-package.sh OUT_DIR
# 1. the source package (tools/debian-source.sh), and build-essential and
#    its Build-Depends, nothing more;
# 2. dpkg-buildpackage -us -uc with the network cut off (unshare -n), the
#    upstream tests in dh_auto_test; and again as root under CI, with
#    debootstrap, git, shellcheck and a cross compiler installed, where it
#    must run the same tests;
# 3. blhc on the build log, and lintian on the .changes (so the .dsc and
#    the .debs too): no error and no warning;
# 4. a second build in another folder, under another umask and time zone:
#    the package must be the same, byte for byte;
# 5. the package holds what make deb's does: the same files, with the same
#    modes, and the same bytes in each but the program, which the two
#    build with their own flags; and appstreamcli compose takes it into a
#    software centre's catalogue, with its icons;
# 6. autopkgtest on the installed package (null virtualisation: here),
#    and piuparts (install, remove and purge in a chroot of its own: the
#    system is left as it was);
# 7. the cross build, dpkg-buildpackage -a arm64 -Pcross,nocheck, and the
#    arm64 package installed beside this machine's libraries (multiarch),
#    its launcher started where the kernel runs arm64 programs (qemu-user
#    through binfmt_misc).
# Prints each step as it starts, with the time, and PASS, FAIL or SKIP for
# it with the seconds it took; exits non-zero if any failed. Each step's
# output is in OUT_DIR/STEP.log (ZEMBROLT_LOGS_SHOWN names the folder that
# the logs are copied to, where the FAIL lines are to point: fresh-root.sh
# copies them out of its root).
set -u
out=${1:?usage: tools/debian-package.sh OUT_DIR}
checkout=$(cd "$(dirname "$0")/.." && pwd)
export DEBIAN_FRONTEND=noninteractive
mkdir -p "$out"
out=$(cd "$out" && pwd)
logs=${ZEMBROLT_LOGS_SHOWN:-$out}
failed=0
step() {
    # Names of its own: the functions it runs set status and the like.
    stepName=$1
    shift
    echo "== $stepName: started at $(date -u +%H:%M:%S) UTC"
    stepBegan=$(date +%s)
    stepStatus=0
    "$@" >"$out/$stepName.log" 2>&1 || stepStatus=$?
    stepTook=$(($(date +%s) - stepBegan))
    if [ "$stepStatus" = 0 ]; then
        echo "PASS $stepName ($stepTook s)"
    elif [ "$stepStatus" = 77 ]; then
        echo "SKIP $stepName ($stepTook s): $(sed -n 's/^skipped: //p' "$out/$stepName.log" | head -n 1)"
    else
        echo "FAIL $stepName (status $stepStatus after $stepTook s; log: $logs/$stepName.log)"
        # The lines that say what failed (a test's), then the log's end.
        grep -E 'Failure$|FAILED  \]|Which is|Expected|error:' "$out/$stepName.log" | head -n 40 |
            sed 's/^/    /'
        tail -n 20 "$out/$stepName.log" | sed 's/^/    /'
        failed=$((failed + 1))
        return 1
    fi
}

echo "== dpkg-dev and the source package: started at $(date -u +%H:%M:%S) UTC"
apt-get install -y -q dpkg-dev >"$out/dpkg-dev.log" 2>&1 ||
    { cat "$out/dpkg-dev.log"; echo "FAIL dpkg-dev (log: $logs/dpkg-dev.log)"; exit 1; }
dsc=$("$checkout/tools/debian-source.sh" "$out/first") || { echo "FAIL source-package"; exit 1; }
echo "PASS source-package ($dsc)"
version=$(dpkg-parsechangelog -l "$checkout/packaging/changelog" -S Version)
arch=$(dpkg --print-architecture)

# Only what a build daemon has: build-essential and the Build-Depends.
step build-depends sh -c "apt-get install -y -q build-essential && apt-get build-dep -y -q '$dsc'"

# Offline, as on a build daemon, as a user who is not root (the tests that
# need root skip there too):
#   build DIR UMASK [VAR=VALUE...] [-- dpkg-buildpackage options]
build() {
    dir=$1 mask=$2
    shift 2
    vars=""
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        vars="$vars $1"
        shift
    done
    [ $# -gt 0 ] && shift
    # The settings head the log: blhc reads the parallel jobs there, and
    # looks that much further for the compiler line of each progress line.
    for setting in $vars; do echo "$setting"; done
    chown -R nobody: "$dir"
    # A machine that refuses a network namespace builds with the network,
    # and says so.
    offline="unshare -n"
    if ! unshare -n true 2>/dev/null; then
        offline=""
        echo "NOTE: the network could not be cut off here (unshare -n refused)"
    fi
    # shellcheck disable=SC2086,SC2016 # each VAR=VALUE a word; the inner sh expands
    (cd "$dir/zembrolt-$version" &&
        $offline setpriv --reuid=nobody --regid=nogroup --clear-groups \
            sh -c 'umask "$1"; shift; exec env "$@"' sh "$mask" HOME=/nonexistent $vars \
            dpkg-buildpackage -us -uc "$@")
}
step build build "$out/first" 022 "DEB_BUILD_OPTIONS=parallel=$(nproc)" || { echo "== the build failed: nothing more to check"; exit 1; }
cp "$out/build.log" "$out/first/build.log"

# The tests that a build log shows CTest running, by name.
testsRun() {
    sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .*/\1/p' "$1" | sort
}
# What the build machine has changes nothing of what the package build
# tests: as root, offline, under CI, with debootstrap, git, shellcheck and
# a cross compiler installed, it runs the same tests as the first build,
# and they pass.
asRoot() {
    apt-get install -y -q debootstrap git shellcheck g++-i686-linux-gnu >/dev/null &&
        "$checkout/tools/debian-source.sh" "$out/as-root" >/dev/null || return 1
    offline="unshare -n"
    unshare -n true 2>/dev/null || offline=""
    (cd "$out/as-root/zembrolt-$version" &&
        $offline env CI=true "DEB_BUILD_OPTIONS=parallel=$(nproc)" dpkg-buildpackage -us -uc -b) ||
        return 1
    testsRun "$out/build.log" >"$out/as-nobody.tests"
    testsRun "$out/as-root.log" >"$out/as-root.tests"
    [ -s "$out/as-nobody.tests" ] || { echo "the first build ran no test"; return 1; }
    diff -u "$out/as-nobody.tests" "$out/as-root.tests" ||
        { echo "as root, with more tools, the package build runs other tests"; return 1; }
    echo "as root, with more tools, the package build runs the same $(wc -l <"$out/as-root.tests") tests"
}

# Newer lintian (Debian 13 on) runs the AppStream validator over the
# metainfo and fails it for the missing homepage alone: the project has
# none, and the package test validates the metainfo against every other
# rule. Older lintian knows no such tag (an override would be an error
# there), so it is suppressed here, where lintian knows it.
lint() {
    apt-get install -y -q blhc lintian >/dev/null || return 1
    suppressed=""
    if lintian-explain-tags appstream-metadata-validation-failed >/dev/null 2>&1; then
        suppressed=appstream-metadata-validation-failed
    fi
    blhc "$out/first/build.log" &&
        lintian --fail-on error,warning --info --display-experimental \
            ${suppressed:+--suppress-tags "$suppressed"} \
            "$out/first/zembrolt_${version}_$arch.changes"
}
step lint lint
step as-root asRoot

again() {
    "$checkout/tools/debian-source.sh" "$out/second/a/deeper/folder" >/dev/null &&
        build "$out/second/a/deeper/folder" 002 TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 \
            DEB_BUILD_OPTIONS=nocheck &&
        cmp "$out/first/zembrolt_${version}_$arch.deb" \
            "$out/second/a/deeper/folder/zembrolt_${version}_$arch.deb"
}
step reproducible again

alike() {
    deb=$out/first/zembrolt_${version}_$arch.deb
    cmake -S "$checkout" -B "$out/cpack" -DZEMBROLT_TESTS=OFF -DZEMBROLT_BENCH=OFF &&
        cmake --build "$out/cpack" -j"$(nproc)" --target zembrolt zembrolt_docs &&
        (cd "$out/cpack" && umask 022 && cpack -G DEB) &&
        made=$(ls "$out"/cpack/zembrolt_*.deb) &&
        dpkg-deb -c "$deb" | awk '$6 != "./" {print $1, $6}' >"$out/debian.list" &&
        dpkg-deb -c "$made" | awk '$6 != "./" {print $1, $6}' >"$out/cpack.list" &&
        diff -u "$out/cpack.list" "$out/debian.list" &&
        rm -rf "$out/unpacked" && mkdir -p "$out/unpacked" &&
        dpkg-deb -x "$deb" "$out/unpacked/debian" && dpkg-deb -x "$made" "$out/unpacked/cpack" &&
        diff -r "$out/unpacked/cpack/usr/share" "$out/unpacked/debian/usr/share" &&
        cmp "$out/unpacked/cpack/usr/games/zembrolt" "$out/unpacked/debian/usr/games/zembrolt"
}
step same-as-make-deb alike

# A software centre's catalogue made from the package: where this release
# has no appstreamcli compose, skipped, saying so.
compose() {
    rm -rf "$out/composed" && mkdir -p "$out/composed" &&
        dpkg-deb -x "$out/first/zembrolt_${version}_$arch.deb" "$out/composed" || return 1
    apt-get install -y -q appstream appstream-compose >/dev/null 2>&1 ||
        echo "NOTE: appstream-compose could not be installed"
    status=0
    sh "$checkout/tests/packaging/appstream-compose.sh" "$out/composed" || status=$?
    [ "$status" = 77 ] && return 77
    return "$status"
}
step appstream-compose compose

step autopkgtest sh -c "apt-get install -y -q autopkgtest &&
    autopkgtest '$out/first/zembrolt_${version}_$arch.deb' '$dsc' -- null"

# piuparts makes its chroot from the Debian archive that apt uses here.
piuparts() {
    # shellcheck disable=SC2016 # apt expands $(REPO_URI), not the shell
    mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Origin: Debian' 'Label: Debian' \
        2>/dev/null | sort -u | head -n 1)
    # shellcheck disable=SC2016
    release=$(apt-get indextargets --format '$(CODENAME)' 'Origin: Debian' 'Label: Debian' \
        2>/dev/null | sort -u | head -n 1)
    # A mirror's unstable can be past its Release file's Valid-Until date,
    # as fresh-root.sh finds; its signature is still checked.
    stale=""
    [ -e /etc/apt/apt.conf.d/99valid-until ] && stale=--no-check-valid-until
    apt-get install -y -q piuparts >/dev/null &&
        command piuparts -d "$release" ${mirror:+-m "$mirror"} $stale \
            "$out/first/zembrolt_${version}_$arch.deb"
}
step piuparts piuparts

cross() {
    dpkg --add-architecture arm64 && apt-get update -q &&
        apt-get install -y -q crossbuild-essential-arm64 &&
        "$checkout/tools/debian-source.sh" "$out/arm64" >/dev/null &&
        apt-get build-dep -y -q -a arm64 -P cross,nocheck "$out/arm64/zembrolt_$version.dsc" &&
        build "$out/arm64" 022 DEB_BUILD_OPTIONS=nocheck -- -a arm64 -Pcross,nocheck -b &&
        [ "$(dpkg-deb -f "$out/arm64/zembrolt_${version}_arm64.deb" Architecture)" = arm64 ] &&
        apt-get install -y -q "$out/arm64/zembrolt_${version}_arm64.deb" &&
        readelf -h /usr/lib/games/zembrolt/zembrolt | grep -q AArch64
}
step cross-arm64 cross

# The arm64 launcher, where this kernel can be taught to run arm64
# programs through qemu-user (binfmt_misc; the registration is undone).
# The kernel's registrations are shared by every root on the machine: this
# run's has a name of its own, and only it is removed, so that another
# run's check is left as it was (the kernel finds qemu by its path in the
# root of the program that is started, where each run has installed it).
# With no display, the program's own line shows that it ran.
binfmt=/proc/sys/fs/binfmt_misc
registered=""
if [ ! -e "$binfmt/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null
fi
own=zembrolt-$$-aarch64
if [ -e "$binfmt/register" ] &&
    apt-get install -y -q qemu-user-binfmt >/dev/null 2>&1 &&
    [ -f /usr/lib/binfmt.d/qemu-aarch64.conf ] &&
    sed "s/^:qemu-aarch64:/:$own:/" /usr/lib/binfmt.d/qemu-aarch64.conf >"$binfmt/register" 2>/dev/null; then
    registered=$binfmt/$own
fi
trap '[ -z "$registered" ] || echo -1 >"$registered"' EXIT
if [ -n "$registered" ] || [ -e "$binfmt/qemu-aarch64" ]; then
    launch() {
        status=0
        line=$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout -k 5 300 /usr/games/zembrolt 2>&1) ||
            status=$?
        echo "$line"
        [ "$status" = 1 ] && [ "$(echo "$line" | wc -l)" = 1 ] &&
            echo "$line" | grep -q '^zembrolt: cannot start SDL video: no display was found'
    }
    step arm64-launcher launch
else
    echo "SKIP arm64-launcher: this kernel runs no arm64 programs (no qemu-aarch64 in binfmt_misc, and none could be registered)"
fi

[ "$failed" = 0 ]
