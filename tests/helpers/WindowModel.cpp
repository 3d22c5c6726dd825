// SPDX-License-Identifier: MIT
#include "WindowModel.h"

Picture::Picture(int w, int h, const std::function<Rgb(int, int)>& pixel) : width(w), height(h)
{
    pixels.reserve(size_t(w) * size_t(h));
    // Row by row, the order in which Picture::at looks pixels up.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.push_back(pixel(x, y));
}

void WindowModel::blit(const Picture& image, int atX, int atY, bool keyed)
{
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            int wx = atX + x, wy = atY + y;
            Rgb c = image.at(x, y);
            // Clipped per pixel: with atX at -10, image columns 0 to 9 are skipped. A skipped
            // pixel also leaves drawn as it was, so what lay beneath still counts.
            if (wx < 0 || wy < 0 || wx >= width || wy >= height || (keyed && c == keyColor))
                continue;
            window.pixels[size_t(wy) * width + size_t(wx)] = c;
            drawn[size_t(wy) * width + size_t(wx)] = true;
        }
}

int WindowModel::differences(const Picture& shown) const
{
    // Equal sizes let one index serve shown, window and drawn in the loop below.
    if (shown.width != width || shown.height != height)
        return -1;
    int count = 0;
    for (size_t i = 0; i < shown.pixels.size(); ++i)
        count += drawn[i] && shown.pixels[i] != window.pixels[i];
    return count;
}
