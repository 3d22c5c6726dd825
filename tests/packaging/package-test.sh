#!/bin/sh
# SPDX-License-Identifier: MIT
# The Debian package and the install rules, as a user meets them:
#   package-test.sh BUILD_DIR SOURCE_DIR INPUT_PRELOAD
# builds the package from the build folder, unpacks it into a temporary
# root and checks what it holds (the launcher, the program, the bitmaps, the
# menu entry, the icons and the software-centre catalogue made from them,
# the manual page, the Depends field, lintian), then
# installs with cmake --install into a temporary prefix and starts the
# installed launcher from another folder on the dummy driver, with Space
# held and a quit request after the landing, and sees it land and exit 0.
# Last, it makes the package twice more with make deb, from two copies of
# the sources at different paths, at different times and under different
# umasks, and the two must be the same, byte for byte.
set -eu
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd) preload=$3
# The work folder lies in the build folder: a run killed by CTest's timeout
# (SIGKILL, which no trap sees) leaves it there, and the next run removes it.
rm -rf "$build"/package-test.*
work=$(mktemp -d "$build/package-test.XXXXXX")
started=""
# A program that a failed check leaves running goes with the test.
trap '[ -z "$started" ] || kill -KILL "-$started" 2>/dev/null || true; rm -rf "$work"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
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
appId=invalid.zembrolt.zembrolt
desktop=$root/usr/share/applications/$appId.desktop
desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
# Every line of the entry that decides how the menu shows and starts it.
for line in 'Type=Application' 'Name=Zembrolt' 'Exec=/usr/games/zembrolt' 'Icon=zembrolt' \
    'Terminal=false' 'Categories=Game;Simulation;'; do
    grep -qx "$line" "$desktop" || fail "the desktop entry lacks the line $line"
done
metainfo=$root/usr/share/metainfo/$appId.metainfo.xml
if command -v appstreamcli >/dev/null 2>&1; then
    # No errors and no warnings; notes (the id's top-level domain, .invalid,
    # is one that no one can own, and so unknown to the validator) are fine.
    # Validated as a distribution does, network checks included. AppStream
    # 1.0 also warns that the entry names no homepage, as the project has
    # none: that one warning is lowered where the validator knows it.
    validate() { appstreamcli validate --pedantic "$@" "$metainfo" >"$work/appstream.log" 2>&1; }
    valid=true
    validate --override=url-homepage-missing=info || valid=false
    if grep -q "'url-homepage-missing' is not recognized" "$work/appstream.log"; then
        valid=true
        validate || valid=false
    fi
    "$valid" || { cat "$work/appstream.log"; fail "appstreamcli finds the metainfo invalid"; }
    if grep -qE '^[EW]:' "$work/appstream.log"; then
        cat "$work/appstream.log"
        fail "appstreamcli reports errors or warnings"
    fi
    grep -q "<launchable type=\"desktop-id\">$appId.desktop</launchable>" "$metainfo" ||
        fail "the metainfo does not launch the desktop entry"
    # Software centres look each provided binary up in the default PATH.
    binaries=$(sed -n 's|^ *<binary>\(.*\)</binary>$|\1|p' "$metainfo")
    [ -n "$binaries" ] || fail "the metainfo provides no binary"
    for binary in $binaries; do
        [ -x "$root/usr/games/$binary" ] || [ -x "$root/usr/bin/$binary" ] ||
            fail "the metainfo provides $binary, which the package does not install on PATH"
    done
else
    fail "appstreamcli is not installed"
fi
for size in 48 64 128; do
    file "$root/usr/share/icons/hicolor/${size}x$size/apps/zembrolt.png" |
        grep -q "PNG image data, $size x $size" || fail "no $size x $size PNG icon in the hicolor theme"
done
# A software centre's catalogue takes it (skipped where appstreamcli has
# no compose, saying so).
composed=0
sh "$source/tests/packaging/appstream-compose.sh" "$root" || composed=$?
[ "$composed" = 0 ] || [ "$composed" = 77 ] || fail "appstreamcli compose drops the package"
man=$root/usr/share/man/man6/zembrolt.6.gz
gzip -t "$man" || fail "the manual page is not compressed"
gzip -dc "$man" | grep -q '^\.TH ZEMBROLT 6 ' || fail "the manual page is not in section 6"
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
# Built against sdl12-compat, the package still names no SDL 1.2 but that.
sdls=$(echo "$depends" | tr ',|' '\n' | grep -c 'libsdl1\.2' || true)
[ "$sdls" = 1 ] || fail "Depends names an SDL 1.2 other than libsdl1.2debian (>= 1.2.15)"
if command -v lintian >/dev/null 2>&1; then
    # Its temporary files go into the test's folder, and with it.
    leftovers() {
        for file in "${TMPDIR:-/tmp}"/mldbm-elf-*; do [ -e "$file" ] && echo "$file"; done
        return 0
    }
    before=$(leftovers)
    # Newer lintian runs the AppStream validator over the metainfo, and
    # fails it for the missing homepage alone; the validation above holds
    # the metainfo to every other rule. Older lintian has no such tag, and
    # refuses to be told to suppress one it does not know.
    suppressed=""
    if lintian-explain-tags appstream-metadata-validation-failed >/dev/null 2>&1; then
        suppressed=appstream-metadata-validation-failed
    fi
    TMPDIR=$work lintian --fail-on error,warning ${suppressed:+--suppress-tags "$suppressed"} \
        "$deb" >"$work/lintian.log" 2>&1 ||
        { cat "$work/lintian.log"; fail "lintian reports errors or warnings"; }
    [ "$(leftovers)" = "$before" ] || fail "lintian left temporary files in ${TMPDIR:-/tmp}"
else
    fail "lintian is not installed"
fi

# cmake --install into a prefix with a space in it, started from elsewhere
# through a link in yet another folder, as a user's ~/bin/zembrolt would be.
prefix="$work/a prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install"; }
entry="$prefix/share/applications/$appId.desktop"
desktop-file-validate "$entry" || fail "the desktop entry installed under '$prefix' is not valid"
# The freedesktop.org desktop entry format quotes a program with a space in its
# path; the entry's own syntax doubles the backslashes, and there are none.
grep -qxF "Exec=\"$prefix/games/zembrolt\"" "$entry" ||
    fail "the installed menu entry does not quote its command: $(grep '^Exec=' "$entry")"
mkdir "$work/bin" "$work/elsewhere"
ln -s "$prefix/games/zembrolt" "$work/bin/zembrolt"
cd "$work/elsewhere"
status=0
SDL_VIDEODRIVER=dummy LD_PRELOAD=$preload ZEMBROLT_TRACE=$work/trace \
    "$source/tests/helpers/bounded.sh" 600 "$work/bin/zembrolt" 2>"$work/errors" || status=$?
[ "$status" = 0 ] || { cat "$work/errors"; fail "the installed launcher exited with $status"; }
frames=$(grep -c '^frame ' "$work/trace" || true)
last=$(grep '^frame ' "$work/trace" | tail -n 1)
[ "$frames" = 691 ] || fail "the installed program drew $frames frames, not 691"
[ "$last" = "frame 289 341" ] || fail "the installed program's last frame is '$last'"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "the program wrote into its caller's folder"

# Found however it is started: with a PATH that holds none of the system's
# commands, and by bash with a PATH search from the root folder.
landsFrom() {
    how=$1 dir=$2
    shift 2
    rm -f "$work/trace"
    status=0
    (cd "$dir" && "$source/tests/helpers/bounded.sh" 600 env "$@") 2>"$work/errors" || status=$?
    frames=$(grep -c '^frame ' "$work/trace" 2>/dev/null || true)
    if [ "$status" != 0 ] || [ "$frames" != 691 ]; then
        cat "$work/errors"
        fail "the launcher started $how exited with $status after $frames frames"
    fi
}
landsFrom "with PATH=$prefix/games only" "$work/elsewhere" -i "PATH=$prefix/games" \
    SDL_VIDEODRIVER=dummy "LD_PRELOAD=$preload" "ZEMBROLT_TRACE=$work/trace" "$prefix/games/zembrolt"
landsFrom "as 'bash zembrolt' from /" / "PATH=$prefix/games:$PATH" SDL_VIDEODRIVER=dummy \
    "LD_PRELOAD=$preload" "ZEMBROLT_TRACE=$work/trace" bash zembrolt

# The launcher becomes the program: a signal to the process started is a
# signal to the program. Two SIGTERMs end it, the second once the first has
# been taken and the loop has run on. The first waits until set-up is over,
# as the program's trace shows (its loop has drawn frames): until then a
# quit signal ends the program at once, by the signal's default action.
pending() { grep -q '^ShdPnd:[[:space:]]*0*[1-9a-f]' "/proc/$1/status" 2>/dev/null; }
taken() { ! pending "$1"; }
looping() { [ -s "$work/term-trace" ]; }
cpuTicks() { sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | awk '{ print $12 + $13 }'; }
ranOn() { [ "$(cpuTicks "$1")" -ge "$2" ] 2>/dev/null; }
runsTheProgram() { [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = "$installed" ]; }
# Waits for what the command says to hold while the program lives, up to
# a bound that only a hang reaches.
waitFor() {
    deadline=$(($(date +%s) + 600))
    until "$@"; do
        [ -e "/proc/$started" ] && ! grep -q ') Z ' "/proc/$started/stat" 2>/dev/null || return 1
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}
SDL_VIDEODRIVER=dummy LD_PRELOAD=$preload ZEMBROLT_SPACE=up ZEMBROLT_QUIT_DRAINS=-1 \
    ZEMBROLT_TRACE=$work/term-trace setsid setpriv --pdeathsig KILL "$work/bin/zembrolt" \
    2>"$work/errors" &
started=$!
installed=$(readlink -f "$prefix/lib/games/zembrolt/zembrolt")
if ! waitFor runsTheProgram "$started"; then
    fail "the launcher did not replace itself with the program"
    kill -KILL "-$started" 2>/dev/null || true
else
    waitFor looping || true
    kill -TERM "$started" 2>/dev/null || true
    waitFor taken "$started" || true
    waitFor ranOn "$started" $(($(cpuTicks "$started") + 10)) || true
    kill -TERM "$started" 2>/dev/null || true
fi
status=0
wait "$started" || status=$?
[ "$status" = 0 ] || { cat "$work/errors"; fail "the program started by the launcher ended with $status on two SIGTERMs"; }
started=""

# A broken installation: the launcher says in one line what is wrong, and
# never runs the program in the caller's folder (where a stray bg.bmp lies).
cp "$source/data/bg.bmp" "$source/data/pleft.bmp" "$work/elsewhere"
broken() {
    what=$1 fault=$2 break=$3 mend=$4 part=$5
    $break "$part"
    status=0
    SDL_VIDEODRIVER=dummy "$source/tests/helpers/bounded.sh" 600 "$work/bin/zembrolt" 2>"$work/errors" ||
        status=$?
    $mend "$part"
    [ "$status" = 1 ] || fail "the launcher with its $what $fault exited with $status"
    if [ "$(wc -l <"$work/errors")" != 1 ] || ! grep -q "^zembrolt: .*$what.* $fault\$" "$work/errors"; then
        cat "$work/errors"
        fail "the launcher with its $what $fault does not say so in one line"
    fi
}
moveAway() { mv "$1" "$1.away"; }
moveBack() { mv "$1.away" "$1"; }
broken "bitmap folder" "is missing" moveAway moveBack "$prefix/share/games/zembrolt"
broken "program" "is missing" moveAway moveBack "$prefix/lib/games/zembrolt/zembrolt"
broken "program" "is not executable" "chmod a-x" "chmod a+x" "$prefix/lib/games/zembrolt/zembrolt"
cd "$work"

# Two more packages from copies of the sources, as two people would make
# them: elsewhere, later, under another umask. The copies hold what the
# checkout holds, its history included (the package's time stamps come from
# the last commit).
copy_sources() {
    mkdir -p "$1"
    if git -c safe.directory='*' -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
        (cd "$source" && { git -c safe.directory='*' ls-files -co --exclude-standard; echo .git; } |
            tar -cf - -T -) | tar -C "$1" -xf -
    else
        tar -C "$source" --exclude='./build*' -cf - . | tar -C "$1" -xf -
    fi
}
copy_sources "$work/one"
copy_sources "$work/a/second/copy/of/the/sources"
(cd "$work/one" && umask 022 && make deb) >"$work/deb-one.log" 2>&1 ||
    { tail -n 20 "$work/deb-one.log"; fail "make deb in the first copy"; }
(cd "$work/a/second/copy/of/the/sources" && umask 077 && make deb) >"$work/deb-two.log" 2>&1 ||
    { tail -n 20 "$work/deb-two.log"; fail "make deb in the second copy"; }
one=$(ls "$work"/one/build/zembrolt_*.deb 2>/dev/null)
two=$(ls "$work"/a/second/copy/of/the/sources/build/zembrolt_*.deb 2>/dev/null)
if [ -n "$one" ] && [ -n "$two" ]; then
    if ! cmp -s "$one" "$two"; then
        fail "two builds of the same sources give different packages"
        if command -v diffoscope >/dev/null 2>&1; then
            diffoscope --text - "$one" "$two" | head -n 60
        else
            cmp "$one" "$two"
            for deb in "$one" "$two"; do dpkg-deb -c "$deb" >"$deb.list"; done
            diff "$one.list" "$two.list" | head -n 40
        fi
    fi
fi

[ "$failures" = 0 ] && echo "package and installation: all checks passed"
exit "$failures"
