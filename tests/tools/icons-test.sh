#!/bin/sh
# SPDX-License-Identifier: MIT
# The committed menu icons are what the art generator draws, pixel for
# pixel, the key colour transparent (tools/make-icon.sh):
#   icons-test.sh MAKEART IMAGEMAGICK ICON_DIR
set -eu
makeart=$1 magick=$2 icons=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
for size in 48 64 128; do
    "$makeart" --icon "$size" "$work/icon.bmp"
    "$magick" "$work/icon.bmp" -transparent '#ff00ff' -depth 8 "rgba:$work/drawn"
    "$magick" "$icons/zembrolt-$size.png" -depth 8 "rgba:$work/kept"
    if cmp -s "$work/drawn" "$work/kept"; then
        echo "PASS zembrolt-$size.png"
    else
        echo "FAIL: zembrolt-$size.png is not what makeart --icon $size draws (run tools/make-icon.sh)"
        failures=$((failures + 1))
    fi
done
exit "$failures"
