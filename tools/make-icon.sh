#!/bin/sh
# SPDX-License-Identifier: MIT
# Draws the menu icon from the sprite: the figure on a transparent 48 x 48
# square, its key colour (red 255, green 0, blue 255) made transparent.
#   tools/make-icon.sh   (needs imagemagick; writes packaging/zembrolt.png)
set -e
cd "$(dirname "$0")/.."
convert data/pleft.bmp -transparent '#ff00ff' -background none -gravity center \
    -extent 48x48 -strip PNG32:packaging/zembrolt.png
echo "wrote packaging/zembrolt.png"
