// SPDX-License-Identifier: MIT
// The program built for another architecture (tools/cross-build.sh), run
// here against that architecture's own SDL 1.2, beside this machine's build
// on the same SDL stack: the same frames, the same pixels, the same colour
// key in every sprite depth on 24- and 16-bit screens, the same lines for
// bad bitmaps, and the same ending on two quit signals.
//   ZEMBROLT_FOREIGN_RUN      the build's runner script
//   ZEMBROLT_FOREIGN_PRELOAD  the input preload built for it
//   ZEMBROLT_STACK            classic or sdl12-compat, for both builds
//   ZEMBROLT_HOST_LIBS        where this machine's build finds that stack
//                             (empty: the installed SDL)
//   ZEMBROLT_FOREIGN_BIG_ENDIAN  1 for a big-endian architecture
#include "BadBitmaps.h"
#include "Bitmap.h"
#include "Run.h"
#include "XScreen.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

typedef std::vector<std::pair<std::string, std::string>> Environment;

std::string setting(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// One of the two builds, started the way its machine starts it.
struct Build {
    std::string program;
    Environment environment;
};

Build foreignBuild(const std::string& traceFile = "")
{
    return {setting("ZEMBROLT_FOREIGN_RUN"),
            {{"ZEMBROLT_STACK", setting("ZEMBROLT_STACK")},
             {"ZEMBROLT_PRELOAD", setting("ZEMBROLT_FOREIGN_PRELOAD")},
             {"ZEMBROLT_TRACE", traceFile}}};
}

Build hostBuild(const std::string& traceFile = "")
{
    return {ZEMBROLT_PROGRAM,
            {{"LD_LIBRARY_PATH", setting("ZEMBROLT_HOST_LIBS")},
             {"LD_PRELOAD", ZEMBROLT_PRELOAD},
             {"ZEMBROLT_TRACE", traceFile}}};
}

Environment with(Environment environment, const Environment& more)
{
    environment.insert(environment.end(), more.begin(), more.end());
    return environment;
}

// The frames of a trace, in order.
std::vector<std::string> frames(const std::string& trace)
{
    std::vector<std::string> out;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 6, "frame ") == 0)
            out.push_back(line);
    return out;
}

// How many pixels of two pictures differ; -1 when their sizes do.
int differences(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height || a.width == 0)
        return -1;
    int count = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        count += a.pixels[i] != b.pixels[i];
    return count;
}

// What a 24-bit X server shows of a frame that a big-endian client drew
// into memory it shares with a little-endian server: each 32-bit pixel
// read with its bytes reversed, so red shows green's byte, green red's,
// and blue the unused one.
Picture readReversed(const Picture& frame)
{
    return Picture(frame.width, frame.height, [&](int x, int y) {
        Rgb p = frame.at(x, y);
        return Rgb{p.g, p.r, 0};
    });
}

class Foreign : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (setting("ZEMBROLT_FOREIGN_RUN").empty())
            GTEST_SKIP() << "no build for another architecture (ZEMBROLT_FOREIGN_RUN)";
        putBitmaps(dir);
    }
    void TearDown() override { removeTree(dir); }

    static void putBitmaps(const std::string& to)
    {
        copyFile(ZEMBROLT_DATA_DIR "/bg.bmp", to + "/bg.bmp");
        copyFile(ZEMBROLT_DATA_DIR "/pleft.bmp", to + "/pleft.bmp");
    }

    // The landed frame as the README shows it (docs/screenshot.png), through
    // a BMP file that the tests' decoder reads.
    Picture screenshot()
    {
        std::string bmp = dir + "/screenshot.bmp";
        std::string command = std::string("'") + ZEMBROLT_IMAGEMAGICK + "' '" +
                              ZEMBROLT_SCREENSHOT + "' -type TrueColor BMP3:'" + bmp + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return loadBitmap(bmp);
    }

    // Runs a build to its end with SDL's dummy driver.
    RunResult runDummy(const Build& build, const Environment& more = {})
    {
        return runProgram(build.program, dir,
                          with(with(build.environment, more), {{"SDL_VIDEODRIVER", "dummy"}}),
                          hangSeconds);
    }

    std::string dir = makeTempDir();
    const bool bigEndian = setting("ZEMBROLT_FOREIGN_BIG_ENDIAN") == "1";
};

TEST_F(Foreign, FallsFrameForFrameAsThisMachinesBuild)
{
    RunResult host = runDummy(hostBuild(dir + "/host-trace"),
                              {{"ZEMBROLT_SAVE_SCREEN", dir + "/host.bmp"}});
    RunResult foreign = runDummy(foreignBuild(dir + "/foreign-trace"),
                                 {{"ZEMBROLT_SAVE_SCREEN", dir + "/foreign.bmp"}});
    ASSERT_TRUE(host.exited && host.status == 0) << host.errors;
    ASSERT_TRUE(foreign.exited) << "signal " << foreign.signal << ", timed out "
                                << foreign.timedOut;
    EXPECT_EQ(foreign.status, 0);
    EXPECT_EQ(foreign.errors, "");
    std::vector<std::string> expected = frames(readFile(dir + "/host-trace"));
    std::vector<std::string> shown = frames(readFile(dir + "/foreign-trace"));
    ASSERT_EQ(expected.size(), 691u);
    EXPECT_EQ(expected.back(), "frame 289 341");
    EXPECT_EQ(shown, expected);
    // The last frame as SDL holds it, read through SDL's own format.
    EXPECT_EQ(differences(loadBitmap(dir + "/foreign.bmp"), screenshot()), 0);
}

TEST_F(Foreign, TwoQuitSignalsEndItWithStatusZero)
{
    // Space never pressed: the first signal ends the animation, the second
    // the program.
    Build build = foreignBuild(dir + "/trace");
    Child child = startProgram(build.program, dir,
                               with(build.environment, {{"SDL_VIDEODRIVER", "dummy"},
                                                        {"ZEMBROLT_SPACE", "up"},
                                                        {"ZEMBROLT_QUIT_DRAINS", "-1"}}));
    auto trace = [&] { return readFile(dir + "/trace"); };
    ASSERT_TRUE(waitWhile(Working(child, 0), [&] { return !frames(trace()).empty(); }))
        << "no frame was drawn";
    kill(child.pid, SIGTERM);
    // The wait loop drains without drawing: a hundred drains after the
    // last frame.
    ASSERT_TRUE(waitWhile(Working(child, 0), [&] {
        std::string now = trace();
        size_t drains = 0, at = now.rfind("frame ");
        while ((at = now.find("\ndrain ", at + 1)) != std::string::npos)
            ++drains;
        return drains >= 100;
    })) << "the first SIGTERM did not end the animation";
    EXPECT_TRUE(isRunning(child)) << "ended on the first SIGTERM";
    kill(child.pid, SIGTERM);
    RunResult result = finishProgram(child, hangSeconds);
    EXPECT_TRUE(result.exited) << "signal " << result.signal << ", timed out " << result.timedOut;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, "");
}

TEST_F(Foreign, BadBitmapsAreRefusedWithTheSameLine)
{
    for (const BadFile& bad : badFiles()) {
        for (const char* file : {"bg.bmp", "pleft.bmp"}) {
            SCOPED_TRACE(std::string(bad.name) + " as " + file);
            putBitmaps(dir);
            writeFile(dir + "/" + file, bad.bytes());
            RunResult host = runDummy(hostBuild());
            RunResult foreign = runDummy(foreignBuild());
            ASSERT_TRUE(host.exited && host.status == 1) << host.errors;
            EXPECT_TRUE(foreign.exited) << "signal " << foreign.signal;
            EXPECT_EQ(foreign.status, 1);
            EXPECT_EQ(foreign.errors, host.errors);
        }
    }
}

// Files past 2 GiB and past 4 GiB (holes of zeros, which take no room) are
// read as this machine reads them, and refused for what they hold: a
// 32-bit build without 64-bit file offsets could not even open them.
TEST_F(Foreign, FilesPastTwoAndFourGiBAreRefusedWithTheSameLine)
{
    for (long long size : {(1LL << 31) + 4096, (1LL << 32) + 64}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        putBitmaps(dir);
        std::string file = dir + "/bg.bmp";
        ASSERT_EQ(truncate(file.c_str(), 0), 0);
        ASSERT_EQ(truncate(file.c_str(), off_t(size)), 0) << std::strerror(errno);
        RunResult host = runDummy(hostBuild());
        RunResult foreign = runDummy(foreignBuild());
        ASSERT_TRUE(host.exited && host.status == 1) << host.errors;
        EXPECT_NE(host.errors.find("not a BMP file"), std::string::npos) << host.errors;
        EXPECT_TRUE(foreign.exited) << "signal " << foreign.signal;
        EXPECT_EQ(foreign.status, 1);
        EXPECT_EQ(foreign.errors, host.errors);
    }
}

// On an X screen of each depth: the landed frame on the screen and as SDL
// holds it, the same as this machine's build shows.
class ForeignOnScreen : public Foreign, public ::testing::WithParamInterface<int> {};

TEST_P(ForeignOnScreen, ShowsTheLandedFrameAsThisMachinesBuild)
{
    const int depth = GetParam();
    XServer server(depth);
    Picture shown[2], held[2];
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "this machine's build" : "the foreign build");
        std::string trace = dir + "/trace", saved = dir + "/saved.bmp";
        Build build = which == 0 ? hostBuild(trace) : foreignBuild(trace);
        Child child = startProgram(build.program, dir,
                                   with(build.environment, {{"DISPLAY", server.name},
                                                            {"SDL_VIDEODRIVER", "x11"},
                                                            {"WAYLAND_DISPLAY", ""},
                                                            {"ZEMBROLT_QUIT_DRAINS", "-1"},
                                                            {"ZEMBROLT_SAVE_SCREEN", saved}}));
        unsigned long window = 0;
        ASSERT_TRUE(waitWhile(Working(child, server.process()), [&] {
            return (window = findWindow(server.display, 0.5)) != 0 &&
                   readFile(trace).find("frame 289 341") != std::string::npos;
        })) << "the program did not land in a window";
        // The landing's flip has reached the screen once two captures in
        // a row agree with each other.
        Picture last;
        ASSERT_TRUE(waitWhile(Working(child, server.process()), [&] {
            window = findWindow(server.display, 0.5);
            Picture now = capture(server.display, window);
            bool same = now.width > 0 && differences(now, last) == 0;
            last = now;
            return same;
        }));
        shown[which] = last;
        kill(child.pid, SIGTERM);
        RunResult result = finishProgram(child, hangSeconds);
        EXPECT_TRUE(result.exited) << "signal " << result.signal;
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.errors, "");
        held[which] = loadBitmap(saved);
        removeTree(trace);
        removeTree(saved);
    }
    EXPECT_EQ(differences(held[1], held[0]), 0) << "the frame as SDL holds it";
    if (depth == 24) {
        EXPECT_EQ(differences(held[0], screenshot()), 0);
    }
    if (!bigEndian) {
        EXPECT_EQ(differences(shown[1], shown[0]), 0) << "the frame on the screen";
    } else if (depth == 24) {
        // SDL writes the window's pixels in its own byte order into memory
        // that it shares with this little-endian server (MIT-SHM), which
        // reads them in its own.
        EXPECT_EQ(differences(shown[1], readReversed(shown[0])), 0)
            << "the frame on the screen, each pixel's bytes reversed";
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, ForeignOnScreen, ::testing::Values(24, 16),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Depth" + std::to_string(info.param);
                         });

// A sprite of each depth, its left half magenta, over a green background:
// the first frame as SDL holds it, on a 24- and a 16-bit screen.
struct KeyedSprite {
    const char* name;
    int bits;
};

void PrintTo(const KeyedSprite& k, std::ostream* out)
{
    *out << k.name;
}

class ForeignKey : public Foreign,
                   public ::testing::WithParamInterface<std::tuple<KeyedSprite, int>> {};

TEST_P(ForeignKey, MagentaShowsTheBackgroundAsOnThisMachine)
{
    const KeyedSprite sprite = std::get<0>(GetParam());
    const int depth = std::get<1>(GetParam());
    const Rgb ground{0, 128, 0}, body{200, 40, 30};
    writeFile(dir + "/bg.bmp", bmp24(640, 480, [&](int, int) { return ground; }));
    writeFile(dir + "/pleft.bmp",
              bmpAtDepth(sprite.bits, 8, 4, {keyColor, body}, [](int x, int) { return x < 4 ? 0 : 1; },
                         [&](int x, int) { return x < 4 ? keyColor : body; }));
    XServer server(depth);
    Picture held[2];
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "this machine's build" : "the foreign build");
        std::string saved = dir + "/saved.bmp";
        Build build = which == 0 ? hostBuild() : foreignBuild();
        // The first frame, then two quit requests: the end of the
        // animation and of the program.
        RunResult result = runProgram(
            build.program, dir,
            with(build.environment,
                 {{"DISPLAY", server.name}, {"SDL_VIDEODRIVER", "x11"}, {"WAYLAND_DISPLAY", ""},
                  {"ZEMBROLT_SPACE", "up"}, {"ZEMBROLT_QUIT_DRAINS", "0 1"},
                  {"ZEMBROLT_SAVE_SCREEN", saved}}),
            hangSeconds);
        ASSERT_TRUE(result.exited && result.status == 0)
            << "signal " << result.signal << ": " << result.errors;
        held[which] = loadBitmap(saved);
        removeTree(saved);
    }
    ASSERT_EQ(held[1].width, 640);
    EXPECT_EQ(differences(held[1], held[0]), 0);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 4; ++y) {
            Rgb p = held[1].at(580 + x, 50 + y);
            if (x < 4) {
                EXPECT_EQ(p, held[1].at(0, 0)) << "magenta drawn at (" << x << ", " << y << ")";
            } else {
                EXPECT_NE(p, held[1].at(0, 0)) << "not drawn at (" << x << ", " << y << ")";
            }
        }
}

const KeyedSprite keyedSprites[] = {
    {"OneBit", 1}, {"FourBits", 4}, {"EightBits", 8},
    {"SixteenBits", 16}, {"TwentyFourBits", 24}, {"ThirtyTwoBits", 32},
};

INSTANTIATE_TEST_SUITE_P(
    Sprites, ForeignKey,
    ::testing::Combine(::testing::ValuesIn(keyedSprites), ::testing::Values(24, 16)),
    [](const ::testing::TestParamInfo<std::tuple<KeyedSprite, int>>& info) {
        return std::string(std::get<0>(info.param).name) + "OnDepth" +
               std::to_string(std::get<1>(info.param));
    });

}
