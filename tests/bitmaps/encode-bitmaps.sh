#!/bin/sh
# SPDX-License-Identifier: MIT
# Writes the project's art as the encoders that people use write it, into
# OUTDIR: ImageMagick, GraphicsMagick, Pillow and netpbm, in each layout
# they choose by themselves or are asked for, at widths that are and are
# not a multiple of four. Next to each NAME.bmp goes NAME.rgb, the pixels
# as Pillow reads them (8-bit red, green, blue, top row first), or
# nothing where Pillow cannot read it. Each encoder that is not installed
# is named on standard output as "missing: COMMAND (PACKAGE)".
#   encode-bitmaps.sh ROOT OUTDIR [FIXTURES...]
# FIXTURES are files that other encoders wrote (kept in the tree): they are
# copied in and decoded too.
set -u
root=$1 out=$2
shift 2
mkdir -p "$out" || exit 1
# Debian's Python, which has Pillow, before any other on the PATH.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3

have() {
    if command -v "$1" >/dev/null 2>&1; then
        return 0
    fi
    echo "missing: $1 ($2)"
    return 1
}

# The picture: a strip of the background over the sprite, magenta and all,
# at each width, 24 rows high, scaled by nearest neighbour so that the
# sprite's magenta stays magenta.
widths="1 2 3 5 15 17 31 83 255 257"
if have convert imagemagick; then
    for w in $widths; do
        convert "$root/data/bg.bmp" "$root/data/pleft.bmp" -filter point -resize "${w}x12!" \
            -append "$out/source-w$w.png" || exit 1
    done
    for w in $widths; do
        src=$out/source-w$w.png
        # Its own choice for 256 colours or fewer: 8-bit run-length data,
        # its runs over each row's padding.
        convert "$src" -colors 256 "$out/imagemagick-palette-w$w.bmp"
        case $w in 1|5|17|83|257) ;; *) continue ;; esac
        convert "$src" -colors 16 -compress RLE "$out/imagemagick-rle16-w$w.bmp"
        convert "$src" -colors 256 "BMP3:$out/imagemagick-bmp3-w$w.bmp"
        convert "$src" -colors 16 -compress None "$out/imagemagick-4bit-w$w.bmp"
        convert "$src" -monochrome "$out/imagemagick-1bit-w$w.bmp"
        convert "$src" -type truecolor "$out/imagemagick-24bit-w$w.bmp"
        convert "$src" -alpha on "$out/imagemagick-32bit-w$w.bmp"
        convert "$src" -define bmp:subtype=RGB565 "$out/imagemagick-rgb565-w$w.bmp"
        convert "$src" -define bmp:subtype=RGB555 "$out/imagemagick-rgb555-w$w.bmp"
    done
    if have gm graphicsmagick; then
        for w in 1 3 17 83 257; do
            src=$out/source-w$w.png
            gm convert "$src" -colors 256 -compress RLE "$out/graphicsmagick-rle-w$w.bmp"
            gm convert "$src" -colors 256 "$out/graphicsmagick-palette-w$w.bmp"
            gm convert "$src" "$out/graphicsmagick-24bit-w$w.bmp"
        done
    fi
    if "$python" -c 'import PIL' 2>/dev/null; then
        for w in 1 3 17 83 257; do
            "$python" - "$out/source-w$w.png" "$out/pillow" "$w" <<'PY' || exit 1
import sys
from PIL import Image
source, prefix, width = sys.argv[1:]
image = Image.open(source).convert("RGB")
for mode, picture in (("1bit", image.convert("1")), ("gray", image.convert("L")),
                      ("palette", image.quantize(256)), ("24bit", image),
                      ("32bit", image.convert("RGBA"))):
    picture.save("%s-%s-w%s.bmp" % (prefix, mode, width), "BMP")
PY
        done
    else
        echo "missing: Pillow (python3-pil)"
    fi
    if have ppmtobmp netpbm; then
        for w in 1 3 17 83 257; do
            src=$out/source-w$w.png
            pngtopam "$src" >"$out/source.ppm" || exit 1
            ppmtobmp -windows "$out/source.ppm" >"$out/netpbm-24bit-w$w.bmp" 2>/dev/null
            ppmtobmp -os2 "$out/source.ppm" >"$out/netpbm-os2-w$w.bmp" 2>/dev/null
            pnmquant 256 "$out/source.ppm" 2>/dev/null |
                ppmtobmp -bpp 8 >"$out/netpbm-8bit-w$w.bmp" 2>/dev/null
            pnmquant 16 "$out/source.ppm" 2>/dev/null |
                ppmtobmp -bpp 4 >"$out/netpbm-4bit-w$w.bmp" 2>/dev/null
        done
        rm -f "$out/source.ppm"
    fi
    rm -f "$out"/source-w*.png
fi
for fixture in "$@"; do
    cp "$fixture" "$out/" || exit 1
done

# Pillow's reading of every file, the yardstick. Where Pillow cannot read
# a valid file, ImageMagick's reading stands in: Pillow 9 reads no 4-4-4
# bit fields (ffmpeg's rgb444le), and it reads 4-bit absolute runs of an
# odd length a byte short (GIMP's 4-bit run-length files at widths 5, 11
# and 17).
if "$python" -c 'import PIL' 2>/dev/null; then
    "$python" - "$out" <<'PY'
import os, sys
from PIL import Image
out = sys.argv[1]
for name in sorted(os.listdir(out)):
    if name.endswith(".bmp"):
        try:
            pixels = Image.open(os.path.join(out, name)).convert("RGB").tobytes()
        except Exception:
            print("unread: " + name)
            continue
        with open(os.path.join(out, name[:-4] + ".rgb"), "wb") as f:
            f.write(pixels)
PY
else
    echo "missing: Pillow (python3-pil)"
fi >"$out/pillow.txt"
grep '^missing' "$out/pillow.txt"
sed -n 's/^unread: //p' "$out/pillow.txt" | while read -r name; do
    convert "$out/$name" -depth 8 "rgb:$out/${name%.bmp}.rgb" 2>/dev/null ||
        echo "unread by Pillow and ImageMagick: $name"
done
rm -f "$out/pillow.txt"
exit 0
