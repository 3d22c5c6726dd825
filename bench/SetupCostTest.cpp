// SPDX-License-Identifier: MIT
// The program's set-up held against the least SDL code that does the same
// (bench/PlainLoad.cpp), on large uncompressed pairs: its instructions,
// counted by callgrind (which repeat exactly, where times do not), against
// loading the same files from memory, and its peak memory against loading
// them with SDL_LoadBMP. The program runs from exec to its first frame and
// ends on two quit requests (the input preload), the plain load ends after
// its one frame.

#include "Bitmap.h"
#include "Run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class SetupCost : public ::testing::Test {
protected:
    // A folder holding a pair of width x height pictures at bits per pixel,
    // every other pixel keyed, as both files.
    static std::string pairOf(int bits, int width, int height)
    {
        std::string dir = makeTempDir();
        auto colour = [](int x, int y) { return (x + y) % 2 ? keyColor : Rgb{60, 120, 180}; };
        auto index = [](int x, int y) { return (x + y) % 2; };
        const std::string bytes = bmpAtDepth(bits, width, height, {}, index, colour);
        writeFile(dir + "/bg.bmp", bytes);
        writeFile(dir + "/pleft.bmp", bytes);
        return dir;
    }

    // The program's set-up instructions against the plain load's, on a
    // pair of the bound's largest pictures at bits per pixel, the plain
    // one loading from memory or by the file's name.
    void expectInstructionsNearThePlainLoad(int bits, bool fromMemory)
    {
        dir = pairOf(bits, 4096, 3072);
        // Both counts at once: callgrind is slow.
        const std::string script = dir + "/count";
        writeScript(script, std::string("LD_PRELOAD='" ZEMBROLT_INPUT_PRELOAD
                                        "' ZEMBROLT_QUIT_DRAINS='0 1' "
                                        "valgrind --tool=callgrind --callgrind-out-file=/dev/null '"
                                        ZEMBROLT_PROGRAM "' >program.log 2>&1 &\n") +
                                (fromMemory ? "ZEMBROLT_LOAD=memory " : "") +
                                "valgrind --tool=callgrind "
                                "--callgrind-out-file=/dev/null '" ZEMBROLT_PLAIN_LOAD
                                "' >plain.log 2>&1\n"
                                "wait\n");
        RunResult run = runProgram(script, dir, {}, 1500);
        ASSERT_TRUE(run.exited && run.status == 0) << run.errors;
        const long long ours = callgrindInstructions(readFile(dir + "/program.log"));
        const long long plain = callgrindInstructions(readFile(dir + "/plain.log"));
        ASSERT_GT(ours, 0) << readFile(dir + "/program.log");
        ASSERT_GT(plain, 0) << readFile(dir + "/plain.log");
        const double ratio = double(ours) / double(plain);
        std::printf("%d-bit set-up instructions: %lld against %lld loaded %s (%.4f)\n", bits,
                    ours, plain, fromMemory ? "from memory" : "by file", ratio);
        EXPECT_LE(ratio, 1.05);
    }

    // The program's peak against SDL_LoadBMP's, on a pair at bits per
    // pixel of width x height.
    void expectPeakNearSdlLoadBmp(int bits, int width, int height)
    {
        dir = pairOf(bits, width, height);
        RunResult ours = runProgram(ZEMBROLT_PROGRAM, dir, program, 300);
        RunResult plain = runProgram(ZEMBROLT_PLAIN_LOAD, dir, {}, 300);
        ASSERT_TRUE(ours.exited && ours.status == 0) << ours.errors;
        ASSERT_TRUE(plain.exited && plain.status == 0) << plain.errors;
        const double ratio = ours.peakMiB / plain.peakMiB;
        std::printf("%d x %d x %d peak: %.1f MiB against %.1f MiB for SDL_LoadBMP (%.3f)\n",
                    width, height, bits, ours.peakMiB, plain.peakMiB, ratio);
        EXPECT_LE(ratio, 1.05);
    }

    void TearDown() override { removeTree(dir); }
    std::string dir;

    const std::vector<std::pair<std::string, std::string>> program = {
        {"LD_PRELOAD", ZEMBROLT_INPUT_PRELOAD}, {"ZEMBROLT_QUIT_DRAINS", "0 1"}};
};

TEST_F(SetupCost, InstructionsWithinFivePerCentOfAPlainLoadFromMemory)
{
    expectInstructionsNearThePlainLoad(32, true);
}

// SDL reads the pixels straight from the file, as SDL_LoadBMP does, with no
// copy in memory between.
TEST_F(SetupCost, InstructionsWithinFivePerCentOfAPlainLoadByFile)
{
    expectInstructionsNearThePlainLoad(24, false);
}

TEST_F(SetupCost, PeakMemoryWithinFivePerCentOfSdlLoadBmp)
{
    // A mid-size pair: freeing a copy below 32 MiB would raise glibc's
    // threshold for mappings, and SDL's surfaces after it would stay on the
    // heap.
    expectPeakNearSdlLoadBmp(24, 2896, 2172);
}

// The bound's largest 32-bit pair, where the stated peak of the bound
// (src/bitmap/BitmapLimits.h) is reached, on each stack.
TEST_F(SetupCost, PeakMemoryAtTheBoundWithinFivePerCentOfSdlLoadBmp)
{
    expectPeakNearSdlLoadBmp(32, 4096, 3072);
}

}
