#!/bin/sh
# SPDX-License-Identifier: MIT
# The Debian package and the install rules, as a user meets them:
#   package-test.sh BUILD_DIR SOURCE_DIR INPUT_PRELOAD
# builds the package from the build folder, unpacks it into a temporary
# root and checks what it holds (the launcher, the program, the bitmaps, the
# menu entry, the icon, the manual page, the Depends field, lintian), then
# installs with cmake --install into a temporary prefix and starts the
# installed launcher from another folder on the dummy driver, with Space
# held and a quit request after the landing, and sees it land and exit 0.
set -eu
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd) preload=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The package.
(cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/package/zembrolt_*.deb)
root=$work/root
dpkg-deb -x "$deb" "$root"
for path in usr/games/zembrolt usr/lib/games/zembrolt/zembrolt; do
    [ -x "$root/$path" ] || fail "$path is missing or not executable"
done
cmp -s "$root/usr/share/games/zembrolt/bg.bmp" "$source/data/bg.bmp" || fail "bg.bmp differs"
cmp -s "$root/usr/share/games/zembrolt/pleft.bmp" "$source/data/pleft.bmp" ||
    fail "pleft.bmp differs"
desktop=$root/usr/share/applications/zembrolt.desktop
desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
grep -qx 'Exec=/usr/games/zembrolt' "$desktop" || fail "the desktop entry does not start zembrolt"
grep -qx 'Icon=zembrolt' "$desktop" || fail "the desktop entry names no zembrolt icon"
file "$root/usr/share/icons/hicolor/48x48/apps/zembrolt.png" | grep -q 'PNG image data, 48 x 48' ||
    fail "no 48 x 48 PNG icon in the hicolor theme"
man=$root/usr/share/man/man6/zembrolt.6.gz
gzip -t "$man" || fail "the manual page is not compressed"
manText=$(MANWIDTH=80 man -l "$man" 2>"$work/man.err") || fail "man cannot show the manual page"
[ -s "$work/man.err" ] && { cat "$work/man.err"; fail "man warns about the manual page"; }
for words in 'Space' 'bg.bmp' 'pleft.bmp' 'EXIT STATUS' 'cannot load'; do
    echo "$manText" | grep -q "$words" || fail "the manual page does not mention $words"
done
[ -f "$root/usr/share/doc/zembrolt/copyright" ] || fail "no copyright file"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
echo "$depends" | grep -q 'libsdl1.2debian (>= 1.2.15)' || fail "Depends does not take any SDL 1.2"
# sdl12-compat's shim provides libsdl1.2debian (= 1.2.15-1): it must satisfy
# the version asked for, as classic SDL's own version does.
dpkg --compare-versions 1.2.15-1 ge 1.2.15 || fail "the shim's version does not satisfy Depends"
if command -v lintian >/dev/null 2>&1; then
    lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
        { cat "$work/lintian.log"; fail "lintian reports errors"; }
else
    fail "lintian is not installed"
fi

# cmake --install into a prefix, started from elsewhere.
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install"; }
# The menu's command, from another folder.
command=$(sed -n 's/^Exec=//p' "$prefix/share/applications/zembrolt.desktop")
[ "$command" = "$prefix/games/zembrolt" ] || fail "the installed menu entry runs '$command'"
mkdir "$work/elsewhere"
cd "$work/elsewhere"
status=0
SDL_VIDEODRIVER=dummy LD_PRELOAD=$preload ZEMBROLT_TRACE=$work/trace \
    timeout 60 $command 2>"$work/errors" || status=$?
[ "$status" = 0 ] || { cat "$work/errors"; fail "the installed launcher exited with $status"; }
frames=$(grep -c '^frame ' "$work/trace" || true)
last=$(grep '^frame ' "$work/trace" | tail -n 1)
[ "$frames" = 691 ] || fail "the installed program drew $frames frames, not 691"
[ "$last" = "frame 289 341" ] || fail "the installed program's last frame is '$last'"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "the program wrote into its caller's folder"

[ "$failures" = 0 ] && echo "package and installation: all checks passed"
exit "$failures"
