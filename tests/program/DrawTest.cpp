// SPDX-License-Identifier: MIT
// Engine's drawing on SDL's dummy video driver, with small bitmaps written
// by each test. After every frame the display is compared, pixel for pixel,
// with the window model, which composes the same images in plain code.

#include "Bitmap.h"
#include "Engine.h"
#include "Run.h"
#include "WindowModel.h"
#include "display/SdlImplementation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class Draw : public ::testing::Test {
protected:
    std::string dir;
    std::string home;

    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        dir = makeTempDir();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        home = cwd;
    }

    void TearDown() override
    {
        SDL_Quit();
        if (!home.empty() && chdir(home.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << home;
        removeTree(dir);
    }

    void start(Engine& engine, const Picture& background, const Picture& sprite)
    {
        auto of = [](const Picture& p) { return [&p](int x, int y) { return p.at(x, y); }; };
        writeFile(dir + "/bg.bmp", bmp24(background.width, background.height, of(background)));
        writeFile(dir + "/pleft.bmp", bmp24(sprite.width, sprite.height, of(sprite)));
        ASSERT_EQ(chdir(dir.c_str()), 0);
        engine.init();
    }

    // Compares the display with the model; reports the first few misses.
    void expectWindow(const WindowModel& model)
    {
        SDL_Surface* screen = SDL_GetVideoSurface();
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(screen->w, 640);
        ASSERT_EQ(screen->h, 480);
        ASSERT_EQ(screen->format->BytesPerPixel, 4);
        SDL_LockSurface(screen);
        int misses = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                Uint32 value =
                    static_cast<Uint32*>(screen->pixels)[size_t(y) * (screen->pitch / 4) + x];
                Uint8 r, g, b;
                SDL_GetRGB(value, screen->format, &r, &g, &b);
                Rgb want = model.window.at(x, y);
                if (model.reached(x, y) && Rgb{r, g, b} != want && ++misses <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(r) << ","
                                  << int(g) << "," << int(b) << ", expected " << want.r << ","
                                  << want.g << "," << want.b;
            }
        SDL_UnlockSurface(screen);
        EXPECT_EQ(misses, 0);
    }
};

// A background with a different colour at nearly every pixel, key colour
// included, so that a misplaced or missing pixel shows.
Rgb busyBackground(int x, int y)
{
    if ((x + y) % 97 == 0)
        return keyColor;
    return Rgb{x % 256, y % 256, (x * 7 + y * 3) % 256};
}

// A 12 x 10 sprite: a key-coloured ring around an opaque cross, with some
// nearly-key colours that must stay opaque.
Rgb ringSprite(int x, int y)
{
    if (x == 0 || y == 0 || x == 11 || y == 9)
        return keyColor;
    if (x == 5 || y == 4)
        return Rgb{254, 0, 255};
    if ((x + y) % 2)
        return keyColor;
    return Rgb{20 + x, 200, 10 + y};
}

TEST_F(Draw, KeyColouredPixelsShowTheBackgroundAndOthersReplaceIt)
{
    Picture background(640, 480, busyBackground);
    Picture sprite(12, 10, ringSprite);
    Engine engine;
    start(engine, background, sprite);

    WindowModel model;
    model.blit(background, 0, 0, false);
    model.blit(sprite, 580, 50, true);
    EXPECT_EQ(engine.getY(), 50);
    expectWindow(model);  // init composes the scene before the first flip

    engine.draw();
    expectWindow(model);

    engine.moveLeft(-3);  // negative moves go right and up
    engine.moveDown(-7);
    engine.moveLeft(0);
    engine.draw();
    model.blit(background, 0, 0, false);
    model.blit(sprite, 583, 43, true);
    EXPECT_EQ(engine.getY(), 43);
    expectWindow(model);
}

TEST_F(Draw, SpriteWithoutKeyColourIsAnOpaqueRectangle)
{
    Picture background(640, 480, busyBackground);
    Picture sprite(9, 7, [](int x, int y) { return Rgb{255, x * 20, y * 30}; });
    Engine engine;
    start(engine, background, sprite);
    engine.moveLeft(100);
    engine.moveDown(200);
    engine.draw();
    WindowModel model;
    model.blit(background, 0, 0, false);
    model.blit(sprite, 480, 250, false);
    expectWindow(model);
}

// A sprite in each depth and layout that loads, its left half magenta as
// the file stores it, and with the bits that hold no colour set where the
// layout has them: those pixels, and only those, show the background, on
// every SDL. Its right half has colours next to magenta, which stay.
struct KeyedSprite {
    const char* name;
    BmpParts parts;
    std::uint32_t key;   // magenta as the file stores it
    std::uint32_t near;  // a colour one step from it
    bool everySdl = true;
};

void PrintTo(const KeyedSprite& k, std::ostream* out)
{
    *out << k.name;
}

BmpParts keyedParts(int bits, std::uint32_t compression = 0, std::vector<std::uint32_t> masks = {},
                    unsigned infoBytes = 40)
{
    BmpParts p;
    p.bits = bits;
    p.width = 8;
    p.height = 4;
    p.compression = compression;
    p.masks = masks;
    p.infoBytes = infoBytes;
    if (bits <= 8) {
        p.table = std::vector<Rgb>(size_t(1) << bits, Rgb{10, 60, 90});
        p.table[0] = Rgb{254, 0, 255};
        p.table[1] = keyColor;
        // Magenta again, as a second entry that must be keyed too.
        if (bits > 1)
            p.table[2] = keyColor;
    }
    return p;
}

std::vector<KeyedSprite> keyedSprites()
{
    std::vector<KeyedSprite> sprites = {
        {"OneBit", keyedParts(1), 1, 0},
        {"TwoBits", keyedParts(2), 2, 0, false},
        {"FourBits", keyedParts(4), 2, 0},
        {"EightBits", keyedParts(8), 1, 0},
        {"SixteenBits555", keyedParts(16), 0x7c1f, 0x7c1e},
        {"SixteenBits555TopBitSet", keyedParts(16), 0xfc1f, 0xfc1e},
        {"SixteenBits555Fields", keyedParts(16, 3, {0x7c00, 0x03e0, 0x001f}), 0x7c1f, 0x781f},
        {"SixteenBits565Fields", keyedParts(16, 3, {0xf800, 0x07e0, 0x001f}), 0xf81f, 0xf01f},
        {"SixteenBits565FieldsV4", keyedParts(16, 3, {0xf800, 0x07e0, 0x001f}, 108), 0xf81f,
         0xf81e},
        {"SixteenBits565BlueGreenRed", keyedParts(16, 3, {0x001f, 0x07e0, 0xf800}), 0xf81f,
         0xf83f},
        {"ThirtyTwoBits", keyedParts(32), 0x00ff00ff, 0x00fe00ff},
        {"ThirtyTwoBitsFourthByteSet", keyedParts(32), 0xffff00ff, 0xffff00fe},
        {"ThirtyTwoBitsFields", keyedParts(32, 3, {0xff0000, 0xff00, 0xff}), 0xffff00ff,
         0xffff01ff},
        {"ThirtyTwoBitsLowFourthByte", keyedParts(32, 3, {0xff000000, 0xff0000, 0xff00}),
         0xff00ffff, 0xfe00ffff},
        {"ThirtyTwoBitsV5Alpha",
         keyedParts(32, 3, {0xff0000, 0xff00, 0xff, 0xff000000}, 124), 0xffff00ff, 0xffff00fe},
        // Fewer pixels than one step of the pass that clears the fourth
        // byte: the last pixels of a buffer are keyed too.
        {"ThirtyTwoBitsFourthByteSetThreeWide",
         [] {
             BmpParts p = keyedParts(32);
             p.width = 3;
             p.height = 1;
             return p;
         }(),
         0xffff00ff, 0xffff00fe},
    };
    return sprites;
}

class DrawKeyInEveryDepth : public Draw, public ::testing::WithParamInterface<KeyedSprite> {};

TEST_P(DrawKeyInEveryDepth, MagentaAndOnlyMagentaShowsTheBackground)
{
    const KeyedSprite& k = GetParam();
    // Classic SDL 1.2.15 reads no 2-bit pixels.
    if (!k.everySdl && !loadedSdl12Compat())
        GTEST_SKIP() << "classic SDL reads no 2-bit pixels";
    const Rgb ground{0, 128, 0};
    Picture background(640, 480, [&](int, int) { return ground; });
    auto of = [&](int x, int y) { return background.at(x, y); };
    writeFile(dir + "/bg.bmp", bmp24(640, 480, of));
    auto keyed = [](int x, int) { return x < 4; };
    writeFile(dir + "/pleft.bmp",
              bmpFromParts(k.parts, [&](int x, int y) { return keyed(x, y) ? k.key : k.near; }));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    Engine engine;
    engine.init();
    engine.draw();
    SDL_Surface* screen = SDL_GetVideoSurface();
    ASSERT_NE(screen, nullptr);
    SDL_LockSurface(screen);
    for (int y = 0; y < k.parts.height; ++y)
        for (int x = 0; x < k.parts.width; ++x) {
            Uint32 value = static_cast<Uint32*>(
                screen->pixels)[size_t(50 + y) * (screen->pitch / 4) + size_t(580 + x)];
            Uint8 r, g, b;
            SDL_GetRGB(value, screen->format, &r, &g, &b);
            if (keyed(x, y))
                EXPECT_EQ((Rgb{r, g, b}), ground) << "magenta drawn at (" << x << ", " << y << ")";
            else
                EXPECT_NE((Rgb{r, g, b}), ground) << "not drawn at (" << x << ", " << y << ")";
        }
    SDL_UnlockSurface(screen);
}

INSTANTIATE_TEST_SUITE_P(Sprites, DrawKeyInEveryDepth, ::testing::ValuesIn(keyedSprites()),
                         [](const ::testing::TestParamInfo<KeyedSprite>& info) {
                             return std::string(info.param.name);
                         });

struct Placement {
    int dx, dy;           // the move from (580, 50)
    int shownX, shownY;   // where the sprite should appear
};

TEST_F(Draw, PositionsAreClippedToTheWindowAndWrapAt16Bits)
{
    const Placement placements[] = {
        {600, 0, -20, 50},                // partly past the left edge
        {-55, 0, 635, 50},                // partly past the right edge
        {0, -55, 580, -5},                // partly above the top
        {0, 425, 580, 475},               // partly below the bottom
        {700, 0, -120, 50},               // wholly outside
        {0, 1000, 580, 1050},             // wholly below
        {-65536, 0, 580, 50},             // column 66116 is 580 in 16 bits
        {0, 2 * 65536, 580, 50},          // row 131122 is 50
        {580 + 65526, 0, 10, 50},         // column -65526 is 10
        {580 - 32768, 0, -32768, 50},     // column 32768 is -32768: not shown
        {580 - 32767, 0, 32767, 50},      // the highest 16-bit column
    };
    Picture background(640, 480, busyBackground);
    Picture sprite(12, 10, ringSprite);
    Engine engine;
    start(engine, background, sprite);
    for (const Placement& p : placements) {
        SCOPED_TRACE(::testing::Message() << "move by (" << -p.dx << ", " << p.dy << ")");
        engine.moveLeft(p.dx);
        engine.moveDown(p.dy);
        engine.draw();
        WindowModel model;
        model.blit(background, 0, 0, false);
        model.blit(sprite, p.shownX, p.shownY, true);
        expectWindow(model);
        engine.moveLeft(-p.dx);
        engine.moveDown(-p.dy);
    }
}

TEST_F(Draw, SmallBackgroundLeavesEarlierSpriteImages)
{
    // Only the background clears the display: where it does not reach, every
    // image of the sprite stays.
    Picture background(300, 200, busyBackground);
    Picture sprite(12, 10, ringSprite);
    Engine engine;
    start(engine, background, sprite);
    WindowModel model;
    model.blit(background, 0, 0, false);
    model.blit(sprite, 580, 50, true);
    engine.draw();
    for (int step = 0; step < 5; ++step) {
        engine.moveLeft(4);
        engine.moveDown(3);
        engine.draw();
        model.blit(background, 0, 0, false);
        model.blit(sprite, 580 - 4 * (step + 1), 50 + 3 * (step + 1), true);
    }
    expectWindow(model);
}

}
