// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_TESTS_WINDOW_MODEL_H
#define ZEMBROLT_TESTS_WINDOW_MODEL_H

// What the 640 x 480 window should show, composed in plain code: each blit
// applied in turn, clipped to the window, a keyed image's key-coloured
// pixels skipped. The drawing test and the X server test compare what SDL
// and the X server show with it.

#include "Bitmap.h"

#include <functional>
#include <vector>

struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;

    Picture() = default;
    Picture(int w, int h, const std::function<Rgb(int, int)>& pixel);
    Rgb at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

struct WindowModel {
    static const int width = 640, height = 480;
    Picture window{width, height, [](int, int) { return Rgb{0, 0, 0}; }};
    // Pixels that some blit has reached. The others are not compared: what
    // a new display holds is SDL's business (sdl12-compat does not clear it).
    std::vector<bool> drawn = std::vector<bool>(size_t(width) * height, false);

    void blit(const Picture& image, int atX, int atY, bool keyed);
    bool reached(int x, int y) const { return drawn[size_t(y) * width + size_t(x)]; }

    // Pixels reached by a blit that shown has otherwise; -1 when shown is
    // not the window's size.
    int differences(const Picture& shown) const;
};

#endif
