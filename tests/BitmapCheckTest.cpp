// The header check in front of SDL's BMP reader must turn away only what SDL
// would mishandle: every bitmap that SDL reads by itself must still load,
// to the same pixels, through the program's checked path.

#include "Engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> seedFiles()
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(ZEMBROLT_SEED_DIR)) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0)
                files.push_back(std::string(ZEMBROLT_SEED_DIR "/") + name);
        }
        closedir(dir);
    }
    files.push_back(ZEMBROLT_DATA_DIR "/bg.bmp");
    files.push_back(ZEMBROLT_DATA_DIR "/pleft.bmp");
    return files;
}

class BitmapCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(640, 480, 32, SDL_HWSURFACE | SDL_DOUBLEBUF), nullptr);
    }
    void TearDown() override { SDL_Quit(); }
};

TEST_F(BitmapCheck, EveryBitmapThatSdlReadsStillLoadsTheSame)
{
    std::vector<std::string> files = seedFiles();
    ASSERT_GE(files.size(), 10u) << "seed bitmaps missing from " ZEMBROLT_SEED_DIR;
    int loaded = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        SDL_Surface* plain = SDL_LoadBMP(file.c_str());
        SDL_Surface* expected = plain ? SDL_DisplayFormat(plain) : nullptr;
        const char* why = "";
        SDL_Surface* checked = readBitmap(SDL_RWFromFile(file.c_str(), "rb"), &why);
        if (expected == nullptr) {
            // This SDL cannot read it (classic SDL has no run-length
            // decoding): the checked load fails as well, with SDL's reason.
            EXPECT_EQ(checked, nullptr);
            continue;
        }
        ASSERT_NE(checked, nullptr) << why;
        ++loaded;
        ASSERT_EQ(checked->w, expected->w);
        ASSERT_EQ(checked->h, expected->h);
        ASSERT_EQ(checked->pitch, expected->pitch);
        for (int y = 0; y < expected->h; ++y)
            for (int x = 0; x < expected->w; ++x) {
                Uint32 want = static_cast<Uint32*>(expected->pixels)[y * expected->pitch / 4 + x];
                Uint32 got = static_cast<Uint32*>(checked->pixels)[y * checked->pitch / 4 + x];
                ASSERT_EQ(got, want) << "at (" << x << ", " << y << ")";
            }
        SDL_FreeSurface(plain);
        SDL_FreeSurface(expected);
        SDL_FreeSurface(checked);
    }
    EXPECT_GE(loaded, 12);
}

TEST_F(BitmapCheck, LeavesTheStreamWhereItWas)
{
    // The check reads ahead and must seek back, also for a bitmap that
    // starts partway into its stream.
    std::string bytes = "padding!";
    SDL_RWops* file = SDL_RWFromFile(ZEMBROLT_SEED_DIR "/24bit.bmp", "rb");
    ASSERT_NE(file, nullptr);
    char buffer[4096];
    int got = SDL_RWread(file, buffer, 1, sizeof buffer);
    SDL_RWclose(file);
    ASSERT_GT(got, 54);
    bytes.append(buffer, size_t(got));
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    SDL_RWseek(stream, 8, RW_SEEK_SET);
    EXPECT_EQ(bitmapProblem(stream), nullptr);
    EXPECT_EQ(SDL_RWtell(stream), 8);
    SDL_Surface* image = SDL_LoadBMP_RW(stream, 1);
    ASSERT_NE(image, nullptr) << SDL_GetError();
    EXPECT_EQ(image->w, 6);
    SDL_FreeSurface(image);
}

}
