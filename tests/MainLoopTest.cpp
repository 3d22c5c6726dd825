// The whole program, headless on SDL's dummy video driver: the real main,
// Engine and Math, with input scripted at the SDL boundary (ScriptedSdl.cpp)
// and every blit, flip and drain traced. Each run is checked frame by frame
// against the rules of the motion: the sprite rests at (580, 50) until the
// first frame whose key snapshot has Space down, which is moving frame 0;
// the horizontal step is 0 before moving frame 400 and 1 from it on; the
// vertical step is 0 before moving frame 452, 1 up to 638 and 2 from 639 on.

#include "Run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Blit {
    int image, x, y;
    bool onScreen;
};

struct Frame {
    std::vector<Blit> blits;
    int flips = 0;
    bool keysMidDrain = false;
};

struct Trace {
    RunResult run;
    std::vector<Blit> initBlits;
    int initFlips = 0;
    std::vector<Frame> frames;
    long drains = 0;
    bool quitLast = false;
    std::string text;
};

Trace runScript(const std::string& script)
{
    std::string dir = makeTempDir();
    copyFile(ZEMBROLT_DATA_DIR "/bg.bmp", dir + "/bg.bmp");
    copyFile(ZEMBROLT_DATA_DIR "/pleft.bmp", dir + "/pleft.bmp");
    writeFile(dir + "/script", script);
    Trace trace;
    trace.run = runProgram(ZEMBROLT_SCRIPTED, dir,
                           {{"SDL_VIDEODRIVER", "dummy"},
                            {"ZEMBROLT_SCRIPT", dir + "/script"},
                            {"ZEMBROLT_TRACE", dir + "/trace"}},
                           120);
    trace.text = readFile(dir + "/trace");
    removeTree(dir);

    std::istringstream lines(trace.text);
    std::string word;
    std::string lastWord;
    while (lines >> word) {
        lastWord = word;
        std::string rest;
        std::getline(lines, rest);
        std::istringstream fields(rest);
        if (word == "keys") {
            trace.frames.emplace_back();
            trace.frames.back().keysMidDrain = rest.find("mid-drain") != std::string::npos;
        } else if (word == "blit") {
            Blit blit{};
            fields >> blit.image >> blit.x >> blit.y;
            blit.onScreen = rest.find("off-screen") == std::string::npos;
            (trace.frames.empty() ? trace.initBlits : trace.frames.back().blits).push_back(blit);
        } else if (word == "flip") {
            (trace.frames.empty() ? trace.initFlips : trace.frames.back().flips) += 1;
        } else if (word == "drain") {
            ++trace.drains;
        }
    }
    trace.quitLast = lastWord == "SDL_Quit";
    return trace;
}

struct Position {
    int x, y;
};

// Where the sprite is after frame f, by the rules of the motion, for a run
// whose first moving frame is frame spaceFrame (or none, when negative).
std::vector<Position> expectedPath(int frames, int spaceFrame)
{
    std::vector<Position> path;
    Position at{580, 50};
    for (int f = 0; f < frames; ++f) {
        if (spaceFrame >= 0 && f >= spaceFrame) {
            int k = f - spaceFrame;
            at.x -= k < 400 ? 0 : 1;
            at.y += k < 452 ? 0 : k < 639 ? 1 : 2;
        }
        path.push_back(at);
    }
    return path;
}

struct Case {
    const char* name;
    std::string script;
    int spaceFrame;   // first frame whose snapshot has Space down, or -1
    int frames;       // frames of the animation loop
    long drains;      // drains in all: one per frame, then the wait loop's
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

const int fallFrames = 691;

const Case cases[] = {
    {"SpaceHeldThenReleasedAndPressedAgain",
     "space 5 9\nspace 300 320\nkeys 2\nkeys 100\nkeys 700\nquit 760\n", 5, 5 + fallFrames, 761},
    {"SpaceHeldFromTheFirstFrame", "space 0 100000\nquit 691\n", 0, fallFrames, 692},
    {"KeyEventsAloneDoNotStartTheMotion",
     "keys 0\nkeys 1\nkeys 2\nkeys 20\nquit 40\nquit 45\n", -1, 41, 46},
    {"QuitBeforeTheLandingEndsOnlyTheAnimation", "space 10 12\nquit 250\nquit 300\n", 10, 251,
     301},
    {"QuitDuringTheFallAfterTheSpriteMoved", "space 0 1\nquit 660\nquit 661\n", 0, 661, 662},
    {"SeveralQuitsInOneDrainAreAllConsumedThere", "quit 3 4\nquit 9\n", -1, 4, 10},
    {"QuitInTheFrameSpaceIsFirstSeen", "space 7 8\nquit 7\nquit 30\n", 7, 8, 31},
    {"QuitInTheLandingFrame", "space 0 1\nquit 690 2\nquit 1000\n", 0, fallFrames, 1001},
    {"QuitInTheFirstWaitDrainEndsTheProgram", "space 0 1\nquit 691\n", 0, fallFrames, 692},
    {"WaitLoopDropsOtherEvents", "space 0 1\nkeys 691\nkeys 800\nquit 900\n", 0, fallFrames, 901},
};

class WholeProgram : public ::testing::TestWithParam<Case> {};

TEST_P(WholeProgram, FollowsTheRulesFrameByFrame)
{
    const Case& c = GetParam();
    Trace trace = runScript(c.script);
    ASSERT_TRUE(trace.run.exited) << "signal " << trace.run.signal << ", timed out "
                                  << trace.run.timedOut << "\n" << trace.run.errors;
    EXPECT_EQ(trace.run.status, 0);
    EXPECT_EQ(trace.run.errors, "");

    // init composes the first scene without presenting it.
    ASSERT_EQ(trace.initBlits.size(), 2u);
    EXPECT_EQ(trace.initFlips, 0);
    EXPECT_EQ(trace.initBlits[0].image, 0);
    EXPECT_EQ(trace.initBlits[0].x, 0);
    EXPECT_EQ(trace.initBlits[0].y, 0);
    EXPECT_EQ(trace.initBlits[1].image, 1);
    EXPECT_EQ(trace.initBlits[1].x, 580);
    EXPECT_EQ(trace.initBlits[1].y, 50);

    ASSERT_EQ(int(trace.frames.size()), c.frames);
    std::vector<Position> path = expectedPath(c.frames, c.spaceFrame);
    for (int f = 0; f < c.frames; ++f) {
        const Frame& frame = trace.frames[size_t(f)];
        SCOPED_TRACE(::testing::Message() << "frame " << f);
        // The key snapshot comes after a complete drain; every frame then
        // draws the whole background, the sprite, and flips once.
        ASSERT_FALSE(frame.keysMidDrain);
        ASSERT_EQ(frame.blits.size(), 2u);
        ASSERT_EQ(frame.flips, 1);
        ASSERT_TRUE(frame.blits[0].onScreen && frame.blits[1].onScreen);
        ASSERT_EQ(frame.blits[0].image, 0);
        ASSERT_EQ(frame.blits[0].x, 0);
        ASSERT_EQ(frame.blits[0].y, 0);
        ASSERT_EQ(frame.blits[1].image, 1);
        ASSERT_EQ(frame.blits[1].x, path[size_t(f)].x);
        ASSERT_EQ(frame.blits[1].y, path[size_t(f)].y);
    }
    EXPECT_EQ(trace.drains, c.drains);
    EXPECT_TRUE(trace.quitLast) << "SDL_Quit must run at exit, after the last drain";
}

INSTANTIATE_TEST_SUITE_P(Scripts, WholeProgram, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(WholeProgramFall, LandsAtTheStatedPositions)
{
    // The landmarks of the fall, read straight off a run.
    Trace trace = runScript("space 0 1\nquit 691\n");
    ASSERT_EQ(trace.frames.size(), size_t(fallFrames));
    auto at = [&](int k) { return trace.frames[size_t(k)].blits.at(1); };
    EXPECT_EQ(at(399).x, 580);
    EXPECT_EQ(at(400).x, 579);
    EXPECT_EQ(at(451).y, 50);
    EXPECT_EQ(at(452).y, 51);
    EXPECT_EQ(at(639).y - at(638).y, 2);
    EXPECT_EQ(at(689).x, 290);
    EXPECT_EQ(at(689).y, 339);
    EXPECT_EQ(at(690).x, 289);
    EXPECT_EQ(at(690).y, 341);
}

}
