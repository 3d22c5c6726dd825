#!/bin/sh
# SPDX-License-Identifier: MIT
# Writes small BMP pictures encoded by GIMP (file-bmp-save2) and by ffmpeg's
# bmp encoder, made from the game's own art, so a test can compare how the
# program draws each one with how PIL reads it.
#
# Usage: make-fixtures.sh ROOT OUTDIR
#   ROOT    project root (the art is read from ROOT/data)
#   OUTDIR  folder to write the .bmp files and MANIFEST.txt into
#
# Needs ImageMagick's convert, ffmpeg and GIMP 2.10 (gimp-console or gimp).
# Only OUTDIR and a temporary folder, removed at the end, are written to;
# GIMP's profile and caches go into the temporary folder.
set -eu

if [ $# -ne 2 ]; then
  echo "usage: $0 ROOT OUTDIR" >&2
  exit 1
fi
if ! root=$(cd "$1" 2>/dev/null && pwd); then
  echo "$0: no project root $1" >&2
  exit 1
fi
out=$2
sprite=$root/data/pleft.bmp
backdrop=$root/data/bg.bmp
for f in "$sprite" "$backdrop"; do
  if ! [ -r "$f" ]; then
    echo "$0: cannot read $f" >&2
    exit 1
  fi
done
for tool in convert ffmpeg; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$0: $tool not found" >&2
    exit 1
  fi
done
if command -v gimp-console >/dev/null 2>&1; then
  gimp="gimp-console"
elif command -v gimp >/dev/null 2>&1; then
  gimp=gimp
else
  echo "$0: gimp not found" >&2
  exit 1
fi

mkdir -p "$out"
out=$(cd "$out" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' HUP INT TERM
mkdir "$tmp/home" "$tmp/tmp"
HOME=$tmp/home
XDG_CONFIG_HOME=$tmp/home/.config
XDG_CACHE_HOME=$tmp/home/.cache
XDG_DATA_HOME=$tmp/home/.local/share
TMPDIR=$tmp/tmp
export HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME TMPDIR

gimpVersion=$("$gimp" --version)
ffmpegVersion=$(ffmpeg -version | head -n 1)
manifest=$out/MANIFEST.txt

# Prints the arguments as one shell-quoted command, with the temporary folder,
# the output folder and the project root written as $T, $OUT and $ROOT so the
# line is the same on every machine.
quoteCommand() {
  for arg in "$@"; do
    printf '%s\n' "$arg"
  done | awk -v root="$root" -v out="$out" -v tmp="$tmp" -v sq="'" '
    function swap(s, from, to,   i, r) {
      r = ""
      while ((i = index(s, from)) > 0) {
        r = r substr(s, 1, i - 1) to
        s = substr(s, i + length(from))
      }
      return r s
    }
    {
      s = swap($0, tmp, "\001T")
      s = swap(s, out, "\001OUT")
      s = swap(s, root, "\001ROOT")
      q = (s ~ /^[A-Za-z0-9_.\/:=+\001-]+$/) ? s : sq swap(s, sq, sq "\\" sq sq) sq
      gsub(/\001/, "$", q)
      line = (NR == 1) ? q : line " " q
    }
    END { print line }'
}

# Runs a command that makes an input picture and keeps it for the manifest.
makeInput() {
  name=$1
  shift
  "$@"
  quoteCommand "$@" >"$tmp/$name.cmd"
}

# Runs an encoder command that writes $out/$name and adds a manifest line:
# the file, the encoder's version, the input's command and the encoder's.
encode() {
  name=$1
  input=$2
  version=$3
  shift 3
  rm -f "$out/$name"
  if "$@" >"$tmp/log" 2>&1 && [ -s "$out/$name" ]; then
    printf '%s\t%s\tinput: %s\tencode: %s\n' "$name" "$version" \
      "$(cat "$tmp/$input.cmd")" "$(quoteCommand "$@")" >>"$manifest"
  else
    rm -f "$out/$name"
    echo "$0: $name not written: $(tail -n 1 "$tmp/log")" >&2
    printf '%s\t%s\tFAILED: %s\n' "$name" "$version" \
      "$(quoteCommand "$@")" >>"$manifest"
  fi
}

{
  printf '# BMP pictures written by outside encoders from the game art.\n'
  printf '# Made by make-fixtures.sh ROOT OUTDIR; %s is the project root, %s the output folder, %s a temporary folder.\n' "\$ROOT" "\$OUT" "\$T"
  printf '# Fields, tab-separated: file, encoder version, command making the PNG input, encoder command.\n'
} >"$manifest"

# The sprite alone keeps to 11 colours (magenta background included), so
# GIMP writes it with 4 bits a pixel. Over 16 colours are needed for 8 bits:
# the sprite's top over a busy patch of the backdrop. Point filtering keeps
# every colour exact.
spriteInput() {
  makeInput "sprite-w$1" convert "$sprite" -filter point -resize "$1x12!" \
    -strip "PNG24:$tmp/sprite-w$1.png"
}
mixedInput() {
  makeInput "mixed-w$1" convert "(" "$sprite" -filter point -resize "$1x4!" ")" \
    "(" "$backdrop" -crop 32x16+536+392 +repage -filter point -resize "$1x8!" ")" \
    -append -strip "PNG24:$tmp/mixed-w$1.png"
}

# $1 file, $2 input, $3 colours (0 keeps RGB), $4 use-rle, $5 rgb-format
gimpSave() {
  png=$tmp/$2.png
  bmp=$out/$1
  if [ "$3" -gt 0 ]; then
    convertStep="(gimp-image-convert-indexed img CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE $3 FALSE TRUE \"\") "
  else
    convertStep=
  fi
  expr="(let* ((img (car (file-png-load RUN-NONINTERACTIVE \"$png\" \"$png\"))) (drw (car (gimp-image-get-active-drawable img)))) ${convertStep}(file-bmp-save2 RUN-NONINTERACTIVE img drw \"$bmp\" \"$bmp\" $4 0 $5) (gimp-image-delete img))"
  encode "$1" "$2" "$gimpVersion" "$gimp" -i -b "$expr" -b "(gimp-quit 0)"
}

for w in 3 5 17 83 257; do
  spriteInput "$w"
  mixedInput "$w"
  gimpSave "gimp-rle4-w$w.bmp" "sprite-w$w" 16 1 0
  gimpSave "gimp-rle8-w$w.bmp" "mixed-w$w" 256 1 0
done
# At width 11 one row of GIMP's 4-bit output ends in a run one pixel too long.
spriteInput 11
gimpSave gimp-rle4-w11.bmp sprite-w11 16 1 0
gimpSave gimp-idx4-w3.bmp sprite-w3 16 0 0
gimpSave gimp-idx8-w3.bmp mixed-w3 256 0 0
# rgb-format 3 is 24-bit RGB, 0 is R5 G6 B5.
gimpSave gimp-rgb24-w17.bmp mixed-w17 0 0 3
gimpSave gimp-rgb565-w17.bmp mixed-w17 0 0 0

for w in 3 17; do
  # rgb444le (4-4-4 bit fields) is held by bitmap_check instead: Pillow 9
  # reads no such file, and ImageMagick 6 widens 4 bits by a shift.
  for fmt in bgr24 bgra rgb565le rgb555le pal8 bgr8 rgb8 bgr4_byte rgb4_byte gray monob; do
    encode "ffmpeg-$fmt-w$w.bmp" "mixed-w$w" "$ffmpegVersion" \
      ffmpeg -nostdin -hide_banner -loglevel error -y -i "$tmp/mixed-w$w.png" \
      -frames:v 1 -update 1 -c:v bmp -pix_fmt "$fmt" "$out/ffmpeg-$fmt-w$w.bmp"
  done
done
