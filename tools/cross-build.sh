#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the program and the tests' input preload for another Debian
# architecture, against that architecture's own SDL 1.2 from the archive,
# and writes a script that runs what it built on this machine:
#   tools/cross-build.sh ARCH DIR      (ARCH: i386, arm64, armhf or s390x)
# DIR/root holds the architecture's SDL 1.2 libraries (classic SDL and
# sdl12-compat, where the release has them) with everything they load,
# unpacked from their packages, not installed; DIR/build the build; DIR/run
# starts the program there: natively through the root's own loader on i386
# (its doubles on the x87 unit, as Debian builds for i686), under qemu-user
# elsewhere. DIR/stacks names the SDL stacks the root holds,
# DIR/architecture and DIR/byte-order the machine.
#   DIR/run [ARGUMENTS]   with ZEMBROLT_STACK=classic or sdl12-compat (the
#                         first of DIR/stacks by default) and, for an input
#                         preload built here, ZEMBROLT_PRELOAD=DIR/build/...
# The packages come through an apt state of the project's own
# (tools/foreign-apt.sh): the one in the folder ZEMBROLT_APT names, or
# else one made in DIR/apt; this machine's dpkg architectures stay as they
# are. Exits with status 3, saying why in one line, where this machine
# lacks what it needs (a cross compiler, qemu-user, the architecture's
# package lists); with status 4, naming them, where the archive lacks some
# of the architecture's packages (they answer 404, as a mirror may between
# point releases); with another non-zero status when a step fails.
cd "$(dirname "$0")/.." || exit 1
arch=$1 out=$2
if [ -z "$arch" ] || [ -z "$out" ]; then echo "usage: cross-build.sh ARCH DIR" >&2; exit 2; fi
case $arch in
    i386) triplet=i386-linux-gnu compiler=i686-linux-gnu-g++ processor=i686 qemu="" ;;
    arm64) triplet=aarch64-linux-gnu compiler=aarch64-linux-gnu-g++ processor=aarch64 qemu=qemu-aarch64 ;;
    armhf) triplet=arm-linux-gnueabihf compiler=arm-linux-gnueabihf-g++ processor=arm qemu=qemu-arm ;;
    s390x) triplet=s390x-linux-gnu compiler=s390x-linux-gnu-g++ processor=s390x qemu=qemu-s390x ;;
    *) echo "cross-build.sh: no cross build for architecture $arch" >&2; exit 2 ;;
esac
skip() { echo "cross-build.sh: $arch skipped: $*" >&2; exit 3; }
command -v "$compiler" >/dev/null 2>&1 || skip "no $compiler (g++-${compiler%-g++})"
[ -z "$qemu" ] || command -v "$qemu" >/dev/null 2>&1 || skip "no $qemu (qemu-user)"
mkdir -p "$out" && out=$(cd "$out" && pwd) || exit 1
root=$out/root
state=${ZEMBROLT_APT:-}
if [ -z "$state" ]; then
    state=$out/apt
    tools/foreign-apt.sh "$state" "$arch" >&2 || exit 1
fi
aptCache() { APT_CONFIG=$state/apt.conf apt-cache "$@"; }
aptCache show "libc6:$arch" >/dev/null 2>&1 || skip "apt has no $arch package lists (tools/foreign-apt.sh)"

# What the root holds: the SDL 1.2 runtimes that this release has, with
# every library they load (minus the OpenGL drivers: the program draws in
# software on the test's screens), and SDL's and Xlib's headers with the
# links to build against them. The development packages come without their
# own dependencies, which are other headers that the program never reads.
runtimes="" stacks=""
if aptCache show "libsdl1.2debian:$arch" 2>/dev/null | grep -q '^Version'; then
    runtimes="libsdl1.2debian:$arch" stacks=classic
fi
if aptCache show "libsdl1.2-compat:$arch" 2>/dev/null | grep -q '^Version'; then
    runtimes="$runtimes libsdl1.2-compat:$arch" stacks="$stacks sdl12-compat"
fi
[ -n "$runtimes" ] || skip "the archive has no SDL 1.2 for it"
sdlDev=libsdl1.2-dev
aptCache show "libsdl1.2-dev:$arch" 2>/dev/null | grep -q '^Version' || sdlDev=libsdl1.2-compat-dev
# shellcheck disable=SC2086
closure=$(aptCache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
        --no-replaces --no-enhances $runtimes "libx11-6:$arch" "libstdc++6:$arch" 2>/dev/null |
    sed -n "s/^\([a-z0-9][a-z0-9.+-]*:$arch\)\$/\1/p" |
    grep -Ev '^(libgl1-mesa-dri|libllvm[0-9]*|libz3-[0-9]*|libicu[0-9]*|libxml2|libsensors[0-9]*|libelf1|libdrm-(amdgpu|nouveau|radeon)[0-9]*|dpkg|tar|install-info|sysvinit-utils):' |
    sort -u)
packages="$closure $sdlDev:$arch libx11-dev:$arch libxcb1-dev:$arch libxau-dev:$arch libxdmcp-dev:$arch x11proto-dev"
list=$(echo "$packages" | tr ' ' '\n' | sed '/^$/d' | sort -u | tr '\n' ' ')
if [ "$(cat "$root/.packages" 2>/dev/null)" != "$list" ]; then
    rm -rf "$root" "$out/debs"
    mkdir -p "$out/debs" "$root"
    # shellcheck disable=SC2086
    if ! (cd "$out/debs" && APT_CONFIG=$state/apt.conf apt-get download -q $list >/dev/null 2>"$out/download.log"); then
        # Each file that the archive answered 404 for names its package.
        absent=$(sed -n 's|^E: Failed to fetch .*/\([^/_]*\)_[^/ ]*\.deb  *404 .*|\1|p' "$out/download.log" |
            sort -u | tr '\n' ' ' | sed 's/ $//')
        others=$(grep '^E: ' "$out/download.log" | grep -Evc '^E: Failed to fetch .* 404 |^E: Some files failed to download')
        if [ -n "$absent" ] && [ "$others" = 0 ]; then
            echo "cross-build.sh: $arch skipped: the archive lacks these of its packages (404): $absent" >&2
            exit 4
        fi
        cat "$out/download.log" >&2
        echo "cross-build.sh: cannot download the $arch packages" >&2
        exit 1
    fi
    for deb in "$out"/debs/*.deb; do
        dpkg-deb -x "$deb" "$root" || exit 1
    done
    # Links that name absolute paths would leave the root: each is made to
    # name the same file inside it.
    find "$root" -type l | while read -r link; do
        target=$(readlink "$link")
        case $target in /*) ln -sfn "$root$target" "$link" ;; esac
    done
    # Packages of a merged-/usr release (Debian 13 on) ship the loader and
    # the libraries under usr/lib alone; the programs still name
    # /lib/ld-linux*, which base-files links on a real system.
    for dir in lib lib32 lib64; do
        if [ ! -e "$root/$dir" ] && [ -d "$root/usr/$dir" ]; then
            ln -s "usr/$dir" "$root/$dir"
        fi
    done
    rm -rf "$out/debs"
    echo "$list" >"$root/.packages"
fi
echo "$stacks" | sed 's/^ //' >"$out/stacks"
echo "$arch" >"$out/architecture"
dpkg-architecture -a"$arch" -qDEB_HOST_ARCH_ENDIAN 2>/dev/null >"$out/byte-order" ||
    { echo "cross-build.sh: dpkg-architecture does not know $arch" >&2; exit 1; }

# The program's CMake build, as a cross build: the compiler's own C and C++
# libraries, the root's SDL and Xlib. The linker follows SDL's libraries
# through the root (PulseAudio keeps one of its own in a folder of its own).
linkPath=$root/lib/$triplet:$root/usr/lib/$triplet:$root/usr/lib/$triplet/pulseaudio
cat >"$out/toolchain.new" <<EOF
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR $processor)
set(CMAKE_CXX_COMPILER $compiler)
set(CMAKE_LIBRARY_ARCHITECTURE $triplet)
set(CMAKE_FIND_ROOT_PATH $root)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} $root/usr/lib/$triplet/pkgconfig:$root/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} $root)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,$linkPath")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,$linkPath")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-Wl,-rpath-link,$linkPath")
EOF
# A changed toolchain file is read only by a fresh configuration.
if ! cmp -s "$out/toolchain.new" "$out/toolchain.cmake"; then
    mv "$out/toolchain.new" "$out/toolchain.cmake"
    rm -f "$out/build/CMakeCache.txt"
fi
rm -f "$out/toolchain.new"
werror=OFF
[ -n "$CI" ] && werror=ON
cmake -S . -B "$out/build" -DCMAKE_TOOLCHAIN_FILE="$out/toolchain.cmake" -DZEMBROLT_BENCH=OFF -DCMAKE_SKIP_RPATH=ON \
    -DZEMBROLT_WERROR=$werror >"$out/configure.log" 2>&1 ||
    { tail -n 30 "$out/configure.log" >&2; echo "cross-build.sh: configuring the $arch build failed" >&2; exit 1; }
cmake --build "$out/build" -j "$(nproc 2>/dev/null || echo 2)" --target zembrolt zembrolt_input_preload \
    >"$out/build.log" 2>&1 ||
    { tail -n 30 "$out/build.log" >&2; echo "cross-build.sh: the $arch build failed" >&2; exit 1; }

# The runner. On i386 the root's loader starts the program natively; under
# qemu-user the root stands in for / for every file the program opens that
# it holds. The preload and the library path go to the program alone, not
# to the runner.
libs=/lib/$triplet:/usr/lib/$triplet
[ -z "$qemu" ] && libs=$root/lib/$triplet:$root/usr/lib/$triplet:$root/usr/lib/$triplet/pulseaudio
compatLibs=/usr/lib/$triplet/sdl12-compat
[ -z "$qemu" ] && compatLibs=$root$compatLibs
if [ -z "$qemu" ]; then
    start="exec '$root/lib/ld-linux.so.2' --library-path \"\$libs\" \${ZEMBROLT_PRELOAD:+--preload \"\$ZEMBROLT_PRELOAD\"} '$out/build/zembrolt' \"\$@\""
else
    start="exec $qemu -L '$root' -U LD_PRELOAD -E LD_LIBRARY_PATH=\"\$libs\" \${ZEMBROLT_PRELOAD:+-E LD_PRELOAD=\"\$ZEMBROLT_PRELOAD\"} '$out/build/zembrolt' \"\$@\""
fi
cat >"$out/run" <<EOF
#!/bin/sh
# Runs the $arch build of zembrolt with the SDL 1.2 that ZEMBROLT_STACK names
# ($(cat "$out/stacks")), from $root.
stack=\${ZEMBROLT_STACK:-$(cut -d' ' -f1 "$out/stacks")}
case \$stack in
    classic) libs=$libs ;;
    sdl12-compat) libs=$compatLibs:$libs ;;
    *) echo "run: no SDL stack \$stack" >&2; exit 2 ;;
esac
unset LD_PRELOAD LD_LIBRARY_PATH
$start
EOF
chmod +x "$out/run"
echo "$out/run"
