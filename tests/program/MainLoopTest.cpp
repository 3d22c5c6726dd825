// SPDX-License-Identifier: MIT
// The whole program, headless on SDL's dummy video driver: the real main,
// Engine and Math, with input scripted at the SDL boundary (ScriptedSdl.cpp)
// and every SDL call traced with its arguments. Each run is checked call for
// call: the set-up sequence of Engine::init, then frame by frame against the
// rules of the loops and of the motion, then the exit. The motion's rules: the sprite rests at (580, 50) until the
// first frame whose key snapshot has Space down, which is moving frame 0;
// the horizontal step is 0 before moving frame 400 and 1 from it on; the
// vertical step is 0 before moving frame 452, 1 up to 638 and 2 from 639 on.

#include "Run.h"
#include "display/SdlImplementation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Position {
    int x, y;
};

// A run's trace, split by the grammar the program must follow: the set-up
// calls, then frames of the animation loop (a drain, the key snapshot, the
// background and sprite blits and one flip), then drains of the wait loop,
// each perhaps followed by a flip alone (the screen presented again), then
// the exit handlers and SDL_Quit.
struct Trace {
    RunResult run;
    std::vector<std::string> setup;
    std::vector<Position> frames;  // where each frame drew the sprite
    long drains = 0;
    long presents = 0;  // flips of the wait loop
    std::vector<long> presentedAfter;  // the drain that each of them followed
    long pushes = 0;
    std::string problem;  // the first line that breaks the grammar
};

bool startsWith(const std::string& line, const std::string& prefix)
{
    return line.rfind(prefix, 0) == 0;
}

void parse(const std::vector<std::string>& lines, Trace& trace)
{
    size_t at = 0;
    auto fail = [&](const std::string& expected) {
        std::ostringstream text;
        text << "trace line " << at + 1 << ": "
             << (at < lines.size() ? "\"" + lines[at] + "\"" : std::string("end of trace"))
             << " where " << expected << " belongs";
        trace.problem = text.str();
    };
    while (at < lines.size() && !startsWith(lines[at], "SDL_PollEvent"))
        trace.setup.push_back(lines[at++]);
    bool waiting = false;
    for (;;) {
        // One drain: a quit request pushed first, then events, then the
        // call that returns 0.
        while (at < lines.size() && startsWith(lines[at], "SDL_PushEvent"))
            ++at, ++trace.pushes;
        while (at < lines.size() && (lines[at] == "raise SIGTERM" ||
                                     (startsWith(lines[at], "SDL_PollEvent -> ") &&
                                      !startsWith(lines[at], "SDL_PollEvent -> 0"))))
            ++at;
        if (at >= lines.size() ||
            lines[at] != "SDL_PollEvent -> 0 drain " + std::to_string(trace.drains))
            return fail("the end of drain " + std::to_string(trace.drains));
        ++at;
        ++trace.drains;
        if (!waiting && at < lines.size() && lines[at] == "SDL_GetKeyState null") {
            ++at;
            if (at + 2 >= lines.size() || lines[at] != "SDL_UpperBlit s2 null s0 0 0")
                return fail("the background blit of frame " + std::to_string(trace.frames.size()));
            Position sprite{};
            char rest = 0;
            if (std::sscanf(lines[at + 1].c_str(), "SDL_UpperBlit s4 null s0 %d %d%c", &sprite.x,
                            &sprite.y, &rest) != 2) {
                ++at;
                return fail("the sprite blit");
            }
            at += 2;
            if (!startsWith(lines[at], "SDL_Flip s0") ||
                (lines[at] != "SDL_Flip s0" && !startsWith(lines[at], "SDL_Flip s0 at ")))
                return fail("the flip");
            ++at;
            trace.frames.push_back(sprite);
            continue;
        }
        waiting = true;
        if (at < lines.size() && lines[at] == "SDL_Flip s0") {
            ++at, ++trace.presents;
            trace.presentedAfter.push_back(trace.drains - 1);
        }
        if (at < lines.size() && (startsWith(lines[at], "SDL_PollEvent") ||
                                  startsWith(lines[at], "SDL_PushEvent") ||
                                  lines[at] == "raise SIGTERM"))
            continue;
        break;
    }
    if (at >= lines.size() || lines[at] != "exit handlers")
        return fail("the exit handlers, once main has returned");
    if (++at >= lines.size() || lines[at] != "SDL_Quit")
        return fail("SDL_Quit, from the exit handlers");
    if (++at != lines.size())
        return fail("nothing");
}

// Runs the scripted program on script; started through a shell whose
// first line is shellFirst, where one is given.
Trace runScript(const std::string& script, const std::string& shellFirst = "")
{
    TempDir dir;
    copyFile(ZEMBROLT_DATA_DIR "/bg.bmp", dir + "/bg.bmp");
    copyFile(ZEMBROLT_DATA_DIR "/pleft.bmp", dir + "/pleft.bmp");
    writeFile(dir + "/script", script);
    std::string program = ZEMBROLT_SCRIPTED;
    if (!shellFirst.empty()) {
        program = dir + "/start";
        writeScript(program, shellFirst + "\nexec '" ZEMBROLT_SCRIPTED "'");
    }
    Trace trace;
    trace.run = runProgram(program, dir,
                           {{"SDL_VIDEODRIVER", "dummy"},
                            {"SDL_RENDER_DRIVER", ""},
                            {"SDL_FRAMEBUFFER_ACCELERATION", ""},
                            {"ZEMBROLT_SCRIPT", dir + "/script"},
                            {"ZEMBROLT_TRACE", dir + "/trace"}},
                           600);
    std::istringstream text(readFile(dir + "/trace"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    parse(lines, trace);
    return trace;
}

long long fileSize(const char* file)
{
    return (long long)readFile(file).size();
}

// The set-up calls in the order Engine::init makes them, with the key
// colour that SDL_MapRGB gave.
std::vector<std::string> expectedSetup(const std::string& key)
{
    return {
        "atexit SDL_Quit",
        // SIGINT and SIGTERM as quit requests, SIGQUIT as an end at once,
        // each put in before SDL_Init so that classic SDL keeps its own out.
        "handlers before SDL_Init: SIGINT SIGTERM SIGQUIT",
#ifdef ZEMBROLT_WITH_X11
        // The X library's error and I/O-error handlers too, in place
        // before SDL's X11 driver opens its connection.
        "X handlers before SDL_Init: error io",
#endif
        "SDL_Init 0x20",
        "SDL_WM_SetCaption \"Zembrolt\" \"Zembrolt\"",
        "SDL_SetVideoMode 640 480 32 0x40000001 -> s0",
        "SDL_ShowCursor 0",
        // Each bitmap read once, and SDL given the checked copy: for the
        // program's own bitmaps, as many bytes as the file holds.
        "SDL_AllocRW -> r0",
        "SDL_LoadBMP_RW r0 " + std::to_string(fileSize(ZEMBROLT_DATA_DIR "/bg.bmp")) + " 1 -> s1",
        "SDL_DisplayFormat s1 -> s2",
        "SDL_FreeSurface s1",
        "SDL_UpperBlit s2 null s0 0 0",
        "SDL_AllocRW -> r1",
        "SDL_LoadBMP_RW r1 " + std::to_string(fileSize(ZEMBROLT_DATA_DIR "/pleft.bmp")) +
            " 1 -> s3",
        "SDL_DisplayFormat s3 -> s4",
        "SDL_FreeSurface s3",
        "SDL_MapRGB s4 255 0 255 -> " + key,
        "SDL_SetColorKey s4 0x5000 " + key,
        "SDL_UpperBlit s4 null s0 580 50",
    };
}

std::string mappedKey(const std::vector<std::string>& setup)
{
    for (const std::string& line : setup)
        if (startsWith(line, "SDL_MapRGB "))
            return line.substr(line.rfind(' ') + 1);
    return "(no SDL_MapRGB)";
}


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
    // Only quit requests end a loop: Escape and q are dropped like any key.
    // A signal is a quit request, kept while the queue is full: it reaches
    // the drain after the first push that succeeds.
    {"SignalWaitsOutAFullQueue", "signal 5\nfull 2\nsignal 30\n", -1, 9, 32},
    {"EscapeAndQChangeNothing",
     "escape 3\nspace 20 21\nescape 21\nescape 400\nescape 711\nquit 800\n", 20, 20 + fallFrames,
     801},
};

class MainLoop : public ::testing::TestWithParam<Case> {};

TEST_P(MainLoop, FollowsTheRulesFrameByFrame)
{
    const Case& c = GetParam();
    Trace trace = runScript(c.script);
    ASSERT_TRUE(trace.run.exited) << "signal " << trace.run.signal << ", timed out "
                                  << trace.run.timedOut << "\n" << trace.run.errors;
    EXPECT_EQ(trace.run.status, 0);
    EXPECT_EQ(trace.run.errors, "");

    // Set-up, call for call; init composes the first scene without
    // presenting it. The key is magenta in the 32-bit display's format.
    EXPECT_EQ(trace.setup, expectedSetup(mappedKey(trace.setup)));
    EXPECT_EQ(mappedKey(trace.setup), "0xff00ff");

    // Every frame: a whole drain, the key snapshot after its closing 0,
    // the background, the sprite, one flip; then the wait loop's drains,
    // and SDL_Quit from the exit handlers after main has returned.
    ASSERT_EQ(trace.problem, "");
    ASSERT_EQ(int(trace.frames.size()), c.frames);
    std::vector<Position> path = expectedPath(c.frames, c.spaceFrame);
    for (int f = 0; f < c.frames; ++f) {
        SCOPED_TRACE(::testing::Message() << "frame " << f);
        ASSERT_EQ(trace.frames[size_t(f)].x, path[size_t(f)].x);
        ASSERT_EQ(trace.frames[size_t(f)].y, path[size_t(f)].y);
    }
    EXPECT_EQ(trace.drains, c.drains);
    EXPECT_EQ(trace.presents, 0) << "the wait loop presented with no window uncovered";
    if (GetParam().script.find("signal") == std::string::npos) {
        EXPECT_EQ(trace.pushes, 0) << "nothing but a signal makes the program push an event";
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, MainLoop, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(MainLoopFall, LandsAtTheStatedPositions)
{
    // The landmarks of the fall, read straight off a run.
    Trace trace = runScript("space 0 1\nquit 691\n");
    ASSERT_EQ(trace.frames.size(), size_t(fallFrames));
    ASSERT_EQ(trace.problem, "");
    auto at = [&](int k) { return trace.frames[size_t(k)]; };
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

// A window uncovered after the landing (on an X server that keeps no copy
// of it, sdl12-compat leaves it showing what covered it) gets the landed
// frame again: the wait loop presents the screen as it stands, once for
// each drain that holds an expose, with nothing drawn. During the fall
// every frame is presented anyway.
TEST(MainLoopWait, AnUncoveredWindowGetsTheLandedFrameAgain)
{
    Trace trace = runScript("space 0 1\nexpose 300\nexpose 700\nexpose 700\nexpose 720\n"
                            "quit 800\n");
    ASSERT_TRUE(trace.run.exited) << "signal " << trace.run.signal;
    EXPECT_EQ(trace.run.status, 0);
    ASSERT_EQ(trace.problem, "");
    ASSERT_EQ(trace.frames.size(), size_t(fallFrames));
    EXPECT_EQ(trace.drains, 801);
    EXPECT_EQ(trace.presents, 2);
}

// A compositor may miss the landing's frame (mutter on X11 kept the frame
// before it), so the wait loop presents the landed frame again 0.3 s and
// 3 s after the landing, by SDL's clock: each moment once, two that have
// both passed in one present, an expose in the same drain in the same one,
// and across the tick count's wrap. The clock moving in the fall changes
// nothing: the moments count from the landing (drain 691 ends the fall).
TEST(MainLoopWait, TheLandedFrameIsPresentedAgainAMomentAfterTheLanding)
{
    struct Moments {
        const char* name;
        const char* script;
        std::vector<long> presentedAfter;
    };
    const Moments table[] = {
        {"each moment once, counted from the landing",
         "ticks 100 500\nticks 690 1000\nticks 695 1299\nticks 696 1300\nticks 700 3999\n"
         "ticks 705 4000\nticks 710 90000\n",
         {696, 705}},
        {"both moments passed at once", "ticks 690 1000\nticks 700 50000\n", {700}},
        {"an expose in the drain of a moment", "ticks 690 7\nexpose 696\nticks 696 307\n", {696}},
        {"across the wrap", "ticks 690 4294967000\nticks 694 3\nticks 695 4\nticks 700 2704\n",
         {695, 700}},
        {"a clock that stands still", "", {}},
    };
    for (const Moments& m : table) {
        SCOPED_TRACE(m.name);
        Trace trace = runScript(std::string("space 0 1\n") + m.script + "quit 720\n");
        ASSERT_TRUE(trace.run.exited) << "signal " << trace.run.signal;
        EXPECT_EQ(trace.run.status, 0);
        ASSERT_EQ(trace.problem, "");
        ASSERT_EQ(trace.frames.size(), size_t(fallFrames));
        EXPECT_EQ(trace.presentedAfter, m.presentedAfter);
    }
}

// A quit signal before the loops can take it, anywhere in set-up from
// SDL_Init to the last blit, ends the program at once by that signal, as
// it ends any program: no loop runs yet to stage it. In the loops it ends
// only the animation (the table above).
TEST(MainLoopSetUp, AQuitSignalAnywhereInSetUpEndsItAtOnce)
{
    for (const char* call : {"SDL_WM_SetCaption", "SDL_SetVideoMode", "SDL_ShowCursor",
                             "SDL_UpperBlit", "SDL_DisplayFormat", "SDL_SetColorKey"}) {
        SCOPED_TRACE(call);
        Trace trace = runScript(std::string("raise ") + call + "\nquit 0\nquit 1\n");
        EXPECT_FALSE(trace.run.exited) << "exited with status " << trace.run.status;
        EXPECT_EQ(trace.run.signal, SIGTERM);
        EXPECT_TRUE(trace.frames.empty()) << trace.frames.size() << " frames drawn";
        EXPECT_EQ(trace.run.errors, "");
    }
}

// Where SDL draws on the console itself, its own handler for the crash
// signals is what gives the console back its keyboard and video mode, and
// the program leaves those signals to it (a second SDL_Init(0), with the
// program's handlers gone); everywhere else the program keeps them fatal.
struct Driver {
    const char* name;
    bool console;
};

void PrintTo(const Driver& d, std::ostream* out)
{
    *out << d.name;
}

class MainLoopCrashSignalsOn : public ::testing::TestWithParam<Driver> {};

TEST_P(MainLoopCrashSignalsOn, TheConsoleAloneGoesToSdl)
{
    Trace trace = runScript(std::string("driver ") + GetParam().name + "\nquit 0\nquit 1\n");
    ASSERT_TRUE(trace.run.exited) << trace.run.errors;
    EXPECT_EQ(trace.run.status, 0);
    auto second = std::find(trace.setup.begin(), trace.setup.end(), "SDL_Init 0x0");
    if (!GetParam().console) {
        EXPECT_EQ(second, trace.setup.end()) << "SDL given the crash signals";
        return;
    }
    ASSERT_NE(second, trace.setup.end()) << "no second SDL_Init(0)";
    auto before = std::find_if(std::make_reverse_iterator(second), trace.setup.rend(),
                               [](const std::string& line) {
                                   return startsWith(line, "handlers before SDL_Init:");
                               });
    ASSERT_NE(before, trace.setup.rend());
    EXPECT_EQ(*before, "handlers before SDL_Init: SIGINT SIGTERM") << "SIGQUIT still the program's";
    ASSERT_NE(second + 1, trace.setup.end());
    const std::string& after = *(second + 1);
    ASSERT_TRUE(startsWith(after, "after SDL_Init 0x0 on SDL 1.2.")) << after;
    // Classic SDL, numbered below sdl12-compat, has the handler; sdl12-compat has
    // none, and no console driver either.
    int patch = std::atoi(after.c_str() + std::strlen("after SDL_Init 0x0 on SDL 1.2."));
    // Under AddressSanitizer its own handlers keep SIGSEGV, SIGBUS and
    // SIGFPE, and stay.
    const bool sanitizer = std::getenv("ASAN_OPTIONS") != nullptr;
    if (patch < sdl12CompatFirstPatch) {
        EXPECT_EQ(after.substr(after.find(':')),
                  sanitizer ? ": SIGQUIT" : ": SIGQUIT SIGSEGV SIGBUS SIGFPE");
    }
}

// A crash signal that the parent left ignored stays ignored on the
// console too: only the program's own handlers make way for SDL's.
TEST(MainLoopCrashSignals, IgnoredByTheParentStayIgnoredOnTheConsole)
{
    Trace trace = runScript("driver fbcon\nquit 0\nquit 1\n", "trap '' QUIT SEGV BUS FPE");
    ASSERT_TRUE(trace.run.exited) << trace.run.errors;
    EXPECT_EQ(trace.run.status, 0);
    auto ignored = std::find_if(trace.setup.begin(), trace.setup.end(), [](const std::string& line) {
        return startsWith(line, "ignored after SDL_Init 0x0:");
    });
    ASSERT_NE(ignored, trace.setup.end()) << "no second SDL_Init(0)";
    // Under AddressSanitizer its own handlers take SIGSEGV, SIGBUS and
    // SIGFPE from the start, whatever the parent left.
    const bool sanitizer = std::getenv("ASAN_OPTIONS") != nullptr;
    EXPECT_EQ(ignored->substr(ignored->find(':')),
              sanitizer ? ": SIGQUIT" : ": SIGQUIT SIGSEGV SIGBUS SIGFPE");
}

INSTANTIATE_TEST_SUITE_P(Drivers, MainLoopCrashSignalsOn,
                         ::testing::Values(Driver{"fbcon", true}, Driver{"directfb", true},
                                           Driver{"svgalib", true}, Driver{"ggi", true},
                                           Driver{"x11", false},
                                           Driver{"wayland", false}),
                         [](const ::testing::TestParamInfo<Driver>& info) {
                             return std::string(info.param.name);
                         });

}
