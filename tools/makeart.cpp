// SPDX-License-Identifier: MIT
// Draws the demo's two bitmaps, bg.bmp and pleft.bmp, into a directory,
// or the menu icon, the figure drawn to fill a SIZE x SIZE square of its
// key colour (red 255, green 0, blue 255):
//   makeart DIR
//   makeart --icon SIZE FILE.bmp
// Everything is computed from fixed numbers, so the files come out the same
// byte for byte on every run and every machine: on a 32-bit x86 CPU's x87
// unit, the doubles are held to double precision, as the program's are
// (src/process/X87Precision.cpp is linked in). They are written as 24-bit
// uncompressed BMPs, the plainest form that SDL_LoadBMP reads.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Color {
    int r, g, b;
};

struct Image {
    int width, height;
    std::vector<Color> pixels;

    Image(int w, int h, Color fill) : width(w), height(h), pixels(size_t(w) * h, fill) {}

    void set(int x, int y, Color c)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[size_t(y) * width + x] = c;
    }

    void rect(int x0, int y0, int x1, int y1, Color c)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                set(x, y, c);
    }

    void ellipse(double cx, double cy, double rx, double ry, Color c)
    {
        for (int y = int(cy - ry) - 1; y <= int(cy + ry) + 1; ++y)
            for (int x = int(cx - rx) - 1; x <= int(cx + rx) + 1; ++x) {
                double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
                if (dx * dx + dy * dy <= 1.0)
                    set(x, y, c);
            }
    }
};

Color mix(Color a, Color b, double t)
{
    return {int(a.r + (b.r - a.r) * t + 0.5), int(a.g + (b.g - a.g) * t + 0.5),
            int(a.b + (b.b - a.b) * t + 0.5)};
}

// A small deterministic hash, for texture that looks irregular.
unsigned noise(int x, int y)
{
    std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

Color shade(Color c, int amount)
{
    auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    return {clamp(c.r + amount), clamp(c.g + amount), clamp(c.b + amount)};
}

bool writeBmp(const std::string& path, const Image& image)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    int rowBytes = (image.width * 3 + 3) / 4 * 4;
    std::uint32_t pixelBytes = std::uint32_t(rowBytes) * image.height;
    std::vector<unsigned char> out;
    auto put16 = [&](unsigned v) { out.push_back(v & 255); out.push_back(v >> 8 & 255); };
    auto put32 = [&](std::uint32_t v) { put16(v & 0xffff); put16(v >> 16); };
    out.push_back('B');
    out.push_back('M');
    put32(54 + pixelBytes);
    put32(0);
    put32(54);
    put32(40);
    put32(image.width);
    put32(image.height);
    put16(1);
    put16(24);
    put32(0);
    put32(pixelBytes);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const Color& c = image.pixels[size_t(y) * image.width + x];
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
        }
        for (int pad = image.width * 3; pad < rowBytes; ++pad)
            out.push_back(0);
    }
    bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && ok;
}

// Where the figure stands: on the cliff top at the start (580, 50) and on
// the ground when it lands at (289, 341). The figure is 32 x 48.
const int figureWidth = 32;
const int figureHeight = 48;
const int cliffTop = 50 + figureHeight;
const int groundTop = 341 + figureHeight;
const int cliffEdge = 562;

Image background()
{
    Image image(640, 480, {0, 0, 0});
    const Color skyHigh{70, 120, 200}, skyLow{190, 215, 235};
    for (int y = 0; y < 480; ++y)
        image.rect(0, y, 640, y + 1, mix(skyHigh, skyLow, y / 400.0));

    image.ellipse(110, 80, 30, 30, {255, 236, 160});
    image.ellipse(110, 80, 24, 24, {255, 248, 210});
    const Color cloud{248, 250, 252};
    for (double cx : {250.0, 400.0}) {
        double cy = cx < 300 ? 70 : 130;
        image.ellipse(cx, cy, 38, 14, cloud);
        image.ellipse(cx - 22, cy + 4, 22, 11, cloud);
        image.ellipse(cx + 20, cy - 6, 24, 13, cloud);
    }

    // Two ranges of distant hills, the nearer one darker.
    for (int x = 0; x < 640; ++x) {
        int far = int(280 - 40 * std::sin(x / 90.0) - 18 * std::sin(x / 37.0 + 1.0));
        image.rect(x, far, x + 1, groundTop, {128, 150, 178});
        int near = int(330 - 26 * std::sin(x / 60.0 + 2.0) - 10 * std::sin(x / 23.0));
        image.rect(x, near, x + 1, groundTop, {92, 128, 96});
    }

    // The ground the figure lands on: grass over earth.
    const Color grass{72, 150, 56}, earth{120, 84, 52};
    for (int y = groundTop; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            Color base = y < groundTop + 10 ? grass : earth;
            int grain = int(noise(x, y) % 21) - 10;
            image.set(x, y, shade(base, grain));
        }
    for (int x = 0; x < cliffEdge; x += 3) {
        int blade = int(noise(x, 7) % 5);
        image.rect(x, groundTop - blade, x + 1, groundTop, shade(grass, 10));
    }

    // The cliff the figure steps off, with a grassy top.
    const Color rock{132, 118, 104};
    for (int y = cliffTop; y < 480; ++y)
        for (int x = cliffEdge - (y - cliffTop) / 40; x < 640; ++x) {
            int grain = int(noise(x / 3, y / 3) % 31) - 15;
            Color c = y < cliffTop + 6 ? shade(grass, grain / 3) : shade(rock, grain);
            if (x < cliffEdge - (y - cliffTop) / 40 + 3)
                c = shade(c, -35);
            image.set(x, y, c);
        }
    return image;
}

const Color key{255, 0, 255};

// The figure, height rows tall (figureHeight in the game), drawn into
// image with its top left corner at (left, top): every length is scaled by
// height / figureHeight, and at the game's size the drawing is exactly the
// sprite's.
void drawFigure(Image& image, int left, int top, int height)
{
    const Color skin{238, 190, 150}, hair{90, 52, 30}, shirt{200, 48, 44}, trousers{44, 62, 120},
        shoe{40, 30, 26}, eye{20, 20, 30};
    auto at = [height](int v) { return v * height / figureHeight; };
    auto rect = [&](int x0, int y0, int x1, int y1, Color c) {
        image.rect(left + at(x0), top + at(y0), left + at(x1), top + at(y1), c);
    };
    auto ellipse = [&](double cx, double cy, double rx, double ry, Color c) {
        double k = double(height) / figureHeight;
        image.ellipse(left + cx * k, top + cy * k, rx * k, ry * k, c);
    };

    // Head, turned to the left: the nose and the eye are on its left side.
    ellipse(15, 8, 7, 7.5, skin);
    rect(10, 0, 22, 3, hair);
    rect(17, 2, 23, 9, hair);
    rect(7, 8, 8, 10, skin);
    rect(10, 6, 12, 8, eye);
    rect(10, 12, 14, 13, {170, 90, 80});
    rect(13, 15, 18, 17, skin);

    // Body, with the near arm reaching forward to the left.
    rect(9, 17, 22, 31, shirt);
    rect(3, 19, 10, 23, shirt);
    rect(0, 19, 3, 23, skin);
    rect(18, 18, 22, 29, shade(shirt, -40));
    rect(9, 29, 22, 31, shade(shirt, -60));

    // Legs mid-stride and shoes pointing left.
    rect(10, 31, 15, 44, trousers);
    rect(16, 31, 21, 44, shade(trousers, -20));
    rect(6, 44, 15, 48, shoe);
    rect(13, 44, 22, 48, shoe);
}

Image figure()
{
    Image image(figureWidth, figureHeight, key);
    drawFigure(image, 0, 0, figureHeight);
    return image;
}

// The figure as tall as the square, in its middle.
Image icon(int size)
{
    Image image(size, size, key);
    drawFigure(image, (size - figureWidth * size / figureHeight) / 2, 0, size);
    return image;
}

}

int main(int argc, char* argv[])
{
    if (argc == 4 && std::string(argv[1]) == "--icon") {
        int size = std::atoi(argv[2]);
        if (size < figureHeight || size > 1024) {
            std::fprintf(stderr, "makeart: the icon's size must be %d to 1024, not %s\n",
                         figureHeight, argv[2]);
            return 2;
        }
        if (!writeBmp(argv[3], icon(size))) {
            std::perror("makeart: cannot write the icon");
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeart DIR\n       makeart --icon SIZE FILE.bmp\n");
        return 2;
    }
    std::string dir = argv[1];
    if (!writeBmp(dir + "/bg.bmp", background()) || !writeBmp(dir + "/pleft.bmp", figure())) {
        std::perror("makeart: cannot write the bitmaps");
        return 1;
    }
    return 0;
}
