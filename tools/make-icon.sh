#!/bin/sh
# SPDX-License-Identifier: MIT
# Draws the menu icons with the art generator: the figure as tall as a
# square of 48, 64 and 128 pixels (AppStream wants 64 at least), its key
# colour (red 255, green 0, blue 255) made transparent.
#   tools/make-icon.sh   (needs cmake and imagemagick; writes
#                         packaging/icons/zembrolt-SIZE.png)
set -e
cd "$(dirname "$0")/.."
cmake -S . -B build >/dev/null
cmake --build build --target makeart >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 48 64 128; do
    build/makeart --icon "$size" "$work/icon.bmp"
    convert "$work/icon.bmp" -transparent '#ff00ff' -strip PNG32:"packaging/icons/zembrolt-$size.png"
    echo "wrote packaging/icons/zembrolt-$size.png"
done
