#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The program's scene written in pygame, as a user might write it instead:
the same window, the same two bitmaps from the working folder, the same
colour key and the same fall, frame for frame, with Space read as held (as
the input preload holds it for the program). Writes the CLOCK_MONOTONIC
time of each flip, one line a frame ("frame X Y T"), to the file named by
its one argument, and ends after the landing frame."""

import os
import sys
import time

os.environ.setdefault("PYGAME_HIDE_SUPPORT_PROMPT", "1")
import pygame  # noqa: E402 (after the prompt is hidden)


def main():
    out = open(sys.argv[1], "w")
    pygame.display.init()
    pygame.display.set_caption("Zembrolt")
    screen = pygame.display.set_mode((640, 480), 0, 32)
    pygame.mouse.set_visible(False)
    background = pygame.image.load("bg.bmp").convert()
    sprite = pygame.image.load("pleft.bmp").convert()
    sprite.set_colorkey((255, 0, 255), pygame.RLEACCEL)
    x, y = 580, 50
    elapsed = 0.0
    while True:
        pygame.event.pump()
        for _ in pygame.event.get():
            pass
        # Space held from the first frame: the fall starts at once.
        x -= int(2.5 * elapsed)
        y += int(((elapsed * elapsed) * 9.8) * 0.5)
        elapsed += 0.001
        screen.blit(background, (0, 0))
        screen.blit(sprite, (x, y))
        pygame.display.flip()
        out.write("frame %d %d %.6f\n" % (x, y, time.monotonic()))
        if y > 340:
            break
    out.close()
    pygame.quit()


main()
