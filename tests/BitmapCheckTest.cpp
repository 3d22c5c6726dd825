// SPDX-License-Identifier: MIT
// The checks in front of SDL's BMP reader must turn away only what SDL
// would mishandle or what lies past the program's bounds: every bitmap that
// SDL reads by itself must still load, to the same pixels, through the
// program's checked path, and one that SDL refuses is refused with SDL's
// reason.

#include "Bitmap.h"
#include "BitmapCheck.h"
#include "BitmapLoad.h"
#include "Run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <functional>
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

std::string atDepth(int bits, int width = 7, int height = 5, int colours = -1)
{
    return sampleBmp(bits, width, height, colours);
}

// The same bitmap with a longer info header (OS/2 2.x has 64 bytes): the
// extra bytes are zero, and the offsets move along.
std::string withInfoHeaderBytes(std::string bytes, unsigned infoBytes)
{
    size_t extra = infoBytes - 40;
    std::uint32_t offset = std::uint32_t((unsigned char)bytes[10]) |
                           std::uint32_t((unsigned char)bytes[11]) << 8;
    bytes.insert(54, extra, '\0');
    putU32(bytes, 2, std::uint32_t(bytes.size()));
    putU32(bytes, 10, offset + std::uint32_t(extra));
    putU32(bytes, 14, infoBytes);
    return bytes;
}

// A 32-bit file with bit fields for red, green, blue and alpha in a 56-byte
// header (compression 6, as Windows CE writes it).
std::string alphaBitFields()
{
    std::string bytes = withInfoHeaderBytes(atDepth(32), 56);
    putU32(bytes, 30, 6);
    putU32(bytes, 54, 0x00ff0000);
    putU32(bytes, 58, 0x0000ff00);
    putU32(bytes, 62, 0x000000ff);
    putU32(bytes, 66, 0xff000000);
    return bytes;
}

struct MadeFile {
    const char* name;
    std::function<std::string()> bytes;
    long long paddedTo;  // a larger file, its tail a hole of zeros; 0: as made
};

void PrintTo(const MadeFile& f, std::ostream* out)
{
    *out << f.name;
}

// Files that some SDL reads and that an earlier check turned away, and the
// largest that the program takes.
const MadeFile madeFiles[] = {
    {"Os2InfoHeaderOf64Bytes24Bit", [] { return withInfoHeaderBytes(atDepth(24), 64); }, 0},
    {"Os2InfoHeaderOf64Bytes8Bit", [] { return withInfoHeaderBytes(atDepth(8), 64); }, 0},
    // Windows' V4 and V5 headers, which image editors write for 24-bit
    // pictures with colour-space information.
    {"V4InfoHeaderOf108Bytes24Bit", [] { return withInfoHeaderBytes(atDepth(24), 108); }, 0},
    {"V5InfoHeaderOf124Bytes24Bit", [] { return withInfoHeaderBytes(atDepth(24), 124); }, 0},
    {"TwoBitsPerPixel", [] { return atDepth(2); }, 0},
    {"AlphaBitFields", alphaBitFields, 0},
    {"OneBitLastRowWithoutPadding",
     [] { std::string b = atDepth(1); return b.substr(0, b.size() - 3); }, 0},
    {"EightBitLastRowWithoutPadding",
     [] { std::string b = atDepth(8); return b.substr(0, b.size() - 1); }, 0},
    {"FourBitsWith256Colours", [] { return atDepth(4, 7, 5, 256); }, 0},
    {"OneBitWith256Colours", [] { return atDepth(1, 7, 5, 256); }, 0},
    {"PaddedPast2GiB", [] { return atDepth(24); }, (1LL << 31) + 4096},
    // Its size taken in 32 bits would be 64 bytes, less than the bitmap.
    {"PaddedPast4GiB", [] { return atDepth(24); }, (1LL << 32) + 64},
    {"UltraHd24Bit", [] { return atDepth(24, 3840, 2160); }, 0},
    {"LargestOneBit", [] { return atDepth(1, 4096, 3072); }, 0},
    {"WidestRow", [] { return atDepth(8, 16383, 3); }, 0},
    // Run-length data that spends each part of the allowance to the full.
    {"RunLengthMovesAtTheAllowance",
     [] { return runLengthAtAllowance(RunLengthEdge::moves, false); }, 0},
    {"RunLength4AbsoluteRunsAtTheAllowance",
     [] { return runLengthAtAllowance(RunLengthEdge::absoluteRuns, false); }, 0},
    {"RunLengthLongRunsAtTheAllowance",
     [] { return runLengthAtAllowance(RunLengthEdge::longRuns, false); }, 0},
};

class BitmapCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(640, 480, 32, SDL_HWSURFACE | SDL_DOUBLEBUF), nullptr);
    }
    void TearDown() override { SDL_Quit(); }

    // Loads the file through SDL alone and through the program's checked
    // path, and expects the same outcome and the same pixels.
    void expectSameAsSdl(const std::string& file)
    {
        SCOPED_TRACE(file);
        SDL_Surface* plain = SDL_LoadBMP(file.c_str());
        std::string sdlReason = plain ? "" : SDL_GetError();
        SDL_Surface* expected = plain ? SDL_DisplayFormat(plain) : nullptr;
        std::string why;
        SDL_Surface* checked = readBitmapFile(file.c_str(), why);
        if (expected == nullptr) {
            // This SDL cannot read it (classic SDL reads neither run-length
            // data nor 2-bit pixels): the checked load fails as well, and
            // says what SDL says.
            EXPECT_EQ(checked, nullptr);
            EXPECT_EQ(why, sdlReason);
            return;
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

    int loaded = 0;
};

TEST_F(BitmapCheck, EverySeedThatSdlReadsStillLoadsTheSame)
{
    std::vector<std::string> files = seedFiles();
    ASSERT_GE(files.size(), 10u) << "seed bitmaps missing from " ZEMBROLT_SEED_DIR;
    for (const std::string& file : files)
        expectSameAsSdl(file);
    EXPECT_GE(loaded, 12);
}

class MadeBitmap : public BitmapCheck, public ::testing::WithParamInterface<MadeFile> {};

TEST_P(MadeBitmap, LoadsAsSdlAloneLoadsIt)
{
    std::string dir = makeTempDir();
    std::string file = dir + "/made.bmp";
    writeFile(file, GetParam().bytes());
    if (GetParam().paddedTo > 0)
        std::filesystem::resize_file(file, std::uintmax_t(GetParam().paddedTo));
    expectSameAsSdl(file);
    removeTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Files, MadeBitmap, ::testing::ValuesIn(madeFiles),
                         [](const ::testing::TestParamInfo<MadeFile>& info) {
                             return std::string(info.param.name);
                         });

}
