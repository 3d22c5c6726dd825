// SPDX-License-Identifier: MIT
// The files that people's encoders write load and draw as Pillow reads
// them, on every SDL that reads their kind, as the background and as the
// keyed sprite: ImageMagick's own choice of 8-bit run-length data (its runs
// cover each row's padding), GraphicsMagick's, GIMP's 4- and 8-bit runs
// (a pixel more in a row at some odd widths), Pillow's, netpbm's and
// ffmpeg's, at widths that are and are not a multiple of four. The files
// are made by the encoders installed here (encode-bitmaps.sh); GIMP's and
// ffmpeg's are kept in encoded/ with the commands that made them.

#include "Bitmap.h"
#include "Run.h"
#include "bitmap/BitmapLoad.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <dirent.h>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> filesIn(const std::string& dir, const std::string& suffix)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d)) {
            std::string name = entry->d_name;
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

Rgb colourAt(SDL_Surface* image, int x, int y)
{
    Uint8 r, g, b;
    SDL_GetRGB(static_cast<Uint32*>(image->pixels)[y * image->pitch / 4 + x], image->format, &r,
               &g, &b);
    return Rgb{r, g, b};
}

// Where the image first parts from Pillow's pixels, or "".
std::string differenceFrom(SDL_Surface* image, const std::string& pillow)
{
    if (pillow.size() != size_t(image->w) * size_t(image->h) * 3)
        return "Pillow read " + std::to_string(pillow.size() / 3) + " pixels, the program " +
               std::to_string(image->w) + " x " + std::to_string(image->h);
    for (int y = 0; y < image->h; ++y)
        for (int x = 0; x < image->w; ++x) {
            const size_t at = (size_t(y) * size_t(image->w) + size_t(x)) * 3;
            const Rgb want{(unsigned char)pillow[at], (unsigned char)pillow[at + 1],
                           (unsigned char)pillow[at + 2]};
            const Rgb got = colourAt(image, x, y);
            if (!(got == want)) {
                std::ostringstream out;
                out << "at (" << x << ", " << y << "): " << got.r << "," << got.g << "," << got.b
                    << " where Pillow has " << want.r << "," << want.g << "," << want.b;
                return out.str();
            }
        }
    return "";
}

class EncodedBitmaps : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        screen = SDL_SetVideoMode(640, 480, 32, SDL_HWSURFACE | SDL_DOUBLEBUF);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }

    // The sprite keyed as the program keys it and blitted over a plain
    // colour: Pillow's magenta shows the colour, every other pixel its own.
    std::string keyedDifference(SDL_Surface* sprite, const std::string& pillow)
    {
        const Rgb under{18, 52, 86};
        SDL_Surface* ground = SDL_DisplayFormat(screen);
        SDL_Rect area = {0, 0, Uint16(sprite->w), Uint16(sprite->h)};
        SDL_FillRect(ground, &area, SDL_MapRGB(ground->format, Uint8(under.r), Uint8(under.g),
                                               Uint8(under.b)));
        SDL_SetColorKey(sprite, SDL_SRCCOLORKEY | SDL_RLEACCEL,
                        SDL_MapRGB(sprite->format, 255, 0, 255));
        SDL_Rect at = {0, 0, 0, 0};
        SDL_BlitSurface(sprite, nullptr, ground, &at);
        std::string drawn = pillow;
        for (size_t i = 0; i + 2 < drawn.size(); i += 3)
            if ((unsigned char)drawn[i] == 255 && drawn[i + 1] == 0 &&
                (unsigned char)drawn[i + 2] == 255) {
                drawn[i] = char(under.r);
                drawn[i + 1] = char(under.g);
                drawn[i + 2] = char(under.b);
            }
        SDL_Surface* shown = SDL_CreateRGBSurface(SDL_SWSURFACE, sprite->w, sprite->h, 32,
                                                  ground->format->Rmask, ground->format->Gmask,
                                                  ground->format->Bmask, 0);
        SDL_Rect from = {0, 0, Uint16(sprite->w), Uint16(sprite->h)};
        SDL_BlitSurface(ground, &from, shown, nullptr);
        std::string differs = differenceFrom(shown, drawn);
        SDL_FreeSurface(shown);
        SDL_FreeSurface(ground);
        return differs;
    }

    SDL_Surface* screen = nullptr;
};

TEST_F(EncodedBitmaps, DrawAsPillowReadsThem)
{
    TempDir dir;
    std::string command = "'" ZEMBROLT_ENCODE_SCRIPT "' '" ZEMBROLT_ROOT "' '" + dir + "'";
    for (const std::string& fixture : filesIn(ZEMBROLT_ENCODED_DIR, ".bmp"))
        command += " '" ZEMBROLT_ENCODED_DIR "/" + fixture + "'";
    const std::string listing = dir + "/encoders.txt";
    ASSERT_EQ(std::system((command + " >'" + listing + "'").c_str()), 0);
    std::string missing = readFile(listing);
    // A file that neither yardstick reads fails on its own below.
    if (missing.rfind("unread", 0) == 0)
        missing.clear();
    const bool inCi = std::getenv("CI") != nullptr && *std::getenv("CI") != '\0';
    if (missing.find("python3-pil") != std::string::npos) {
        if (inCi)
            FAIL() << missing;
        GTEST_SKIP() << "no yardstick: " << missing;
    }

    int drawn = 0, refusedBySdl = 0;
    std::vector<std::string> files = filesIn(dir, ".bmp");
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const std::string file = dir + "/" + name;
        const std::string pillow = readFile(dir + "/" + name.substr(0, name.size() - 4) + ".rgb");
        std::string why;
        SDL_Surface* image = nullptr;
        if (!loadBitmap(file.c_str(), image, why)) {
            // Only a kind that this SDL reads not at all (classic SDL reads
            // no run-length data), with SDL's own reason.
            SDL_Surface* plain = SDL_LoadBMP(file.c_str());
            EXPECT_EQ(plain, nullptr) << "refused, yet SDL alone reads it: " << why;
            EXPECT_EQ(why, SDL_GetError());
            SDL_FreeSurface(plain);
            ++refusedBySdl;
            continue;
        }
        ++drawn;
        EXPECT_EQ(differenceFrom(image, pillow), "") << "as the background";
        SDL_FreeSurface(image);
        SDL_Surface* keyed;
        ASSERT_TRUE(loadKeyedBitmap(file.c_str(), keyed, why)) << why;
        EXPECT_EQ(keyedDifference(keyed, pillow), "") << "as the sprite";
        SDL_FreeSurface(keyed);
    }
    std::cout << drawn << " files drawn, " << refusedBySdl << " of a kind this SDL cannot read\n";
    EXPECT_GT(drawn, 0);
    if (!missing.empty()) {
        if (inCi)
            ADD_FAILURE() << missing;
        else
            GTEST_SKIP() << "not every encoder is installed:\n" << missing;
    }
}

}
