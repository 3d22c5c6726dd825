// SPDX-License-Identifier: MIT
// The built program in a real X server (Xvfb, 24-bit, no window manager),
// met as a user meets it: its window, its first and last frames captured
// from the server pixel for pixel, Space held down, and ended by a window
// manager's close request or by SIGTERM or SIGINT.

#include "LostDisplay.h"
#include "Run.h"
#include "WindowModel.h"
#include "SdlStack.h"
#include "XScreen.h"
#include "display/XFailures.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <map>
#include <random>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A close request as a window manager sends it: WM_DELETE_WINDOW in a
// WM_PROTOCOLS client message.
void sendCloseRequest(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

const Scenario runs[] = {
    {"LandsAndClosesLikeAWindowManagerCloses", true, Ending::close, Ending::close},
    {"CloseBeforeSpaceNeedsASecondClose", false, Ending::close, Ending::close},
    {"LandsAndEndsOnSigterm", true, Ending::sigterm, Ending::sigterm},
    {"SigintBeforeSpaceThenSigterm", false, Ending::sigint, Ending::sigterm},
    {"SigtermBeforeSpaceThenClose", false, Ending::sigterm, Ending::close},
};

class XServerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        background = loadBitmap(ZEMBROLT_DATA_DIR "/bg.bmp");
        sprite = loadBitmap(ZEMBROLT_DATA_DIR "/pleft.bmp");
        ASSERT_EQ(background.width, 640) << SDL_GetError();
        ASSERT_GT(sprite.width, 0) << SDL_GetError();
        ASSERT_NE(server.display, nullptr) << "cannot start Xvfb";
        dir = makeTempDir();
        copyFile(ZEMBROLT_DATA_DIR "/bg.bmp", dir + "/bg.bmp");
        copyFile(ZEMBROLT_DATA_DIR "/pleft.bmp", dir + "/pleft.bmp");
    }

    void TearDown() override
    {
        if (child.pid > 0 && child.errorsFd >= 0)
            finishProgram(child, 0);
        removeTree(dir);
    }

    // Sends a quit request and waits until the program has taken it in: a
    // signal delivered, or the close request in the server's hands, and in
    // both cases the program's loop run on for a while since. A second
    // request sent before that could reach the same drain as the first (a
    // second SIGTERM even merges with a pending one), and the program would
    // rightly go on waiting.
    void end(Ending how)
    {
        if (how == Ending::close) {
            onWindow([&](Window w) {
                sendCloseRequest(server.display, w);
                return true;
            });
        } else {
            int signal = how == Ending::sigterm ? SIGTERM : SIGINT;
            kill(child.pid, signal);
            waitForDelivery(child, signal, hangSeconds);
        }
        waitForCpu(child, ranOnSeconds, hangSeconds);
    }

    // Makes call on the program's window; when it fails or raises an X
    // error (the window may have been replaced), finds the window again and
    // retries until the time is up.
    template <class Call>
    bool onWindow(Call call, double timeoutSeconds = hangSeconds)
    {
        double until = monotonicSeconds() + timeoutSeconds;
        for (;;) {
            int before = xErrors;
            bool done = window && call(window);
            XSync(server.display, False);
            if (done && xErrors == before)
                return true;
            if (monotonicSeconds() > until)
                return false;
            sleepSeconds(0.05);
            window = findWindow(server.display, 5);
        }
    }

    Picture captureWindow()
    {
        Picture shot;
        onWindow([&](Window w) {
            shot = capture(server.display, w);
            return shot.width > 0;
        });
        return shot;
    }

    // Captures until the window shows the expected picture or the time is
    // up; returns the pixels that still differ.
    int waitForPicture(const WindowModel& expected, double timeoutSeconds)
    {
        return waitForFrame([&] { return captureWindow(); }, expected, background, sprite,
                            timeoutSeconds);
    }

    // The same, for as long as the program or the server works towards it.
    int waitForPicture(const WindowModel& expected)
    {
        Working working(child, server.process());
        return waitForFrame([&] { return captureWindow(); }, expected, background, sprite,
                            [&] { return working(); });
    }

    // Waits for the program's window while it or the server works.
    bool waitForWindow()
    {
        return waitWhile(Working(child, server.process()),
                         [&] { return (window = findWindow(server.display, 0.5)) != 0; });
    }

    // Starts the program on the test's server, directly or through a
    // shell script that runs the given commands first.
    void start(const std::string& commands = "",
               std::vector<std::pair<std::string, std::string>> environment = {})
    {
        std::string program = ZEMBROLT_PROGRAM;
        if (!commands.empty()) {
            program = dir + "/start";
            writeScript(program, commands + "\nexec '" ZEMBROLT_PROGRAM "'");
        }
        environment.insert(environment.end(), {{"DISPLAY", server.name},
                                               {"SDL_VIDEODRIVER", "x11"},
                                               {"WAYLAND_DISPLAY", ""}});
        child = startProgram(program, dir, environment);
    }

    // Waits for the first frame on the screen: the program spins in its
    // animation loop.
    void waitForFirstFrame()
    {
        ASSERT_TRUE(waitForWindow()) << "no window named Zembrolt appeared";
        ASSERT_EQ(waitForPicture(composeFrame(background, sprite, 580, 50)), 0)
            << "the first frame";
    }

    XServer server;
    Picture background, sprite;
    std::string dir;
    Child child;
    Window window = 0;
};

class XServerRuns : public XServerFixture, public ::testing::WithParamInterface<Scenario> {};

TEST_P(XServerRuns, ShowsTheFallAndEndsOnTheSecondQuitOnly)
{
    const Scenario& run = GetParam();
    Display* display = server.display;
    start();
    ASSERT_TRUE(waitForWindow()) << "no window named Zembrolt appeared";

    XWindowAttributes attributes{};
    ASSERT_TRUE(onWindow([&](Window w) { return XGetWindowAttributes(display, w, &attributes); }));
    EXPECT_EQ(attributes.width, 640);
    EXPECT_EQ(attributes.height, 480);
    std::string title, iconTitle;
    bool takesCloseRequests = false;
    ASSERT_TRUE(onWindow([&](Window w) {
        title = windowName(display, w, false);
        iconTitle = windowName(display, w, true);
        Atom* protocols = nullptr;
        int protocolCount = 0;
        takesCloseRequests = false;
        if (XGetWMProtocols(display, w, &protocols, &protocolCount)) {
            for (int i = 0; i < protocolCount; ++i)
                takesCloseRequests |=
                    protocols[i] == XInternAtom(display, "WM_DELETE_WINDOW", False);
            XFree(protocols);
        }
        return true;
    }));
    EXPECT_EQ(title, "Zembrolt");
    // sdl12-compat sets no icon title.
    if (!onSdl12Compat()) {
        EXPECT_EQ(iconTitle, "Zembrolt");
    }
    EXPECT_TRUE(takesCloseRequests);

    WindowModel first = composeFrame(background, sprite, 580, 50);
    ASSERT_EQ(waitForPicture(first), 0) << "the first frame";

    // The pointer over the window: the cursor there is blank, and key
    // presses go to the window (without a window manager the focus follows
    // the pointer). The pointer is put there again until the cursor reads
    // blank or the time is up: sdl12-compat may still be replacing its
    // window, and the pointer was then over the old one.
    int visible = -1;
    double until = monotonicSeconds() + hangSeconds;
    do {
        ASSERT_TRUE(onWindow([&](Window w) {
            XWarpPointer(display, None, w, 0, 0, 0, 0, 320, 240);
            return true;
        }));
        sleepSeconds(0.2);
        XFixesCursorImage* cursor = XFixesGetCursorImage(display);
        ASSERT_NE(cursor, nullptr);
        visible = 0;
        for (int i = 0; i < cursor->width * cursor->height; ++i)
            visible += (cursor->pixels[i] >> 24) != 0;
        XFree(cursor);
    } while (visible != 0 && monotonicSeconds() < until);
    EXPECT_EQ(visible, 0) << "the cursor shows over the window";

    if (run.pressSpace) {
        // Held down until the landing: a press and a release that reached
        // one drain together would leave the key state up at the snapshot,
        // and holding it longer changes nothing once the fall has started.
        KeyCode space = XKeysymToKeycode(display, XK_space);
        XTestFakeKeyEvent(display, space, True, 0);
        XFlush(display);
        WindowModel landed = composeFrame(background, sprite, 289, 341);
        int missing = waitForPicture(landed);
        XTestFakeKeyEvent(display, space, False, 0);
        XFlush(display);
        ASSERT_EQ(missing, 0) << "the landed frame";
        end(run.first);
    } else {
        end(run.first);
        // The animation has ended, the program has not: the window stays
        // open on its last frame.
        EXPECT_TRUE(isRunning(child)) << "ended on the first quit request";
        EXPECT_EQ(first.differences(captureWindow()), 0);
        end(run.second);
    }
    RunResult result = finishProgram(child, hangSeconds);
    EXPECT_TRUE(result.exited) << "signal " << result.signal << ", timed out " << result.timedOut;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, "");
}

INSTANTIATE_TEST_SUITE_P(Runs, XServerRuns, ::testing::ValuesIn(runs),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });

// How sdl12-compat presents. Xvfb renders nothing directly, so OpenGL would
// be drawn by the CPU: the program asks for SDL's software renderer, which
// draws the same frames (the tests above) in less memory, unless the user
// has chosen a renderer, which then stands.
using XServerPresentation = XServerFixture;

TEST_F(XServerPresentation, SoftwareWhereOpenGlIsDrawnByTheCpuUnlessTheUserChose)
{
    if (!onSdl12Compat())
        GTEST_SKIP() << "classic SDL presents with the X server's own calls";
    auto peakOf = [&](std::vector<std::pair<std::string, std::string>> environment) {
        start("", environment);
        waitForFirstFrame();
        end(Ending::sigterm);
        kill(child.pid, SIGTERM);
        RunResult result = finishProgram(child, hangSeconds);
        EXPECT_TRUE(result.exited && result.status == 0) << result.errors;
        return result.peakMiB;
    };
    const double chosen = peakOf({});
    const double opengl = peakOf({{"SDL_RENDER_DRIVER", "opengl"}});
    if (HasFatalFailure())
        return;
    // SDL 3 loads Mesa for an X window whatever presents it, so the saving
    // there is the drawing's alone (a fifth on sdl12-compat on SDL 3, seven
    // eighths on SDL2); with OpenGL drawing, both peak alike.
    EXPECT_LT(chosen, 0.9 * opengl) << chosen << " MiB, against " << opengl
                                    << " MiB with OpenGL chosen";
}

// The user's choice stands, as the scripted SDL sees it when the mode is
// set: a renderer, or framebuffer acceleration alone.
TEST_F(XServerPresentation, WhatTheUserChoseIsLeftAlone)
{
    if (!onSdl12Compat())
        GTEST_SKIP() << "classic SDL presents with the X server's own calls";
    const std::pair<std::vector<std::pair<std::string, std::string>>, std::string> cases[] = {
        {{}, "SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0"},
        {{{"SDL_FRAMEBUFFER_ACCELERATION", "1"}},
         "SDL_RENDER_DRIVER=unset SDL_FRAMEBUFFER_ACCELERATION=1"},
        {{{"SDL_RENDER_DRIVER", "opengl"}},
         "SDL_RENDER_DRIVER=opengl SDL_FRAMEBUFFER_ACCELERATION=unset"},
    };
    writeFile(dir + "/script", "quit 0\nquit 1\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        std::vector<std::pair<std::string, std::string>> environment = {
            {"DISPLAY", server.name}, {"SDL_VIDEODRIVER", "x11"}, {"WAYLAND_DISPLAY", ""},
            {"SDL_RENDER_DRIVER", ""}, {"SDL_FRAMEBUFFER_ACCELERATION", ""},
            {"ZEMBROLT_SCRIPT", dir + "/script"}, {"ZEMBROLT_TRACE", dir + "/trace"}};
        environment.insert(environment.end(), c.first.begin(), c.first.end());
        RunResult result = runProgram(ZEMBROLT_SCRIPTED, dir, environment, hangSeconds);
        EXPECT_TRUE(result.exited && result.status == 0) << result.errors;
        std::istringstream trace(readFile(dir + "/trace"));
        std::string presentation;
        for (std::string line; std::getline(trace, line);)
            if (line.rfind("presentation ", 0) == 0)
                presentation = line.substr(13);
        EXPECT_EQ(presentation, c.second);
    }
}

// Around the loops. A lost X connection, whether the server dies or the
// window is destroyed under the program, ends it at once with status 1 and
// one line naming the display: it must not spin in an exit handler (CPU
// time after the loss stays small) nor print the X library's screenfuls.
using XServerAroundTheLoops = XServerFixture;

// A program asleep this long with no CPU time gained is frozen: it waits on
// nothing but the X server, which answers at once.
const double asleepSeconds = 10;

void expectOneLine(const RunResult& result, const std::string& start, const std::string& part)
{
    EXPECT_EQ(result.errors.rfind(start, 0), 0u) << result.errors;
    EXPECT_NE(result.errors.find(part), std::string::npos) << result.errors;
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
}

TEST_F(XServerAroundTheLoops, LosingTheServerEndsItWithOneLine)
{
    start();
    waitForFirstFrame();
    if (HasFatalFailure())
        return;
    RunResult result = expectItEndsOnTheLoss(child, [&] { server.kill(); }, "the server");
    expectOneLine(result, "zembrolt: lost the connection to the X server ", server.name);
}

// A write to a connection whose server has just gone raises SIGPIPE: the
// X library writes without looking again when the server dies between its
// look and its write, which a busy machine makes likely. The signal must
// leave the program running, so that the failed write is reported as the
// lost connection. Sent here by hand, at a moment of the test's choosing.
TEST_F(XServerAroundTheLoops, BrokenPipeLeavesItToReportTheLostServer)
{
    start();
    waitForFirstFrame();
    if (HasFatalFailure())
        return;
    kill(child.pid, SIGPIPE);
    EXPECT_TRUE(waitForCpu(child, 0.05, hangSeconds)) << "SIGPIPE ended it";
    server.kill();
    bool spun = waitForCpu(child, endingCpuSeconds, hangSeconds);
    EXPECT_FALSE(spun) << "still running after the server died";
    RunResult result = finishProgram(child, spun ? 0 : hangSeconds);
    EXPECT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.status, 1);
    expectOneLine(result, "zembrolt: lost the connection to the X server ", server.name);
}

TEST_F(XServerAroundTheLoops, WindowDestroyedByAnotherClientEndsItWithOneLine)
{
    start();
    waitForFirstFrame();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(onWindow([&](Window w) {
        XDestroyWindow(server.display, w);
        return true;
    }));
    bool spun = waitForCpu(child, endingCpuSeconds, hangSeconds);
    EXPECT_FALSE(spun) << "still running, with " << endingCpuSeconds
                       << " s of CPU time since its window went";
    RunResult result = finishProgram(child, spun ? 0 : hangSeconds);
    EXPECT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.status, 1);
    // Said by whichever comes first: the window's destruction, or an error
    // for a request on it.
    const std::string destroyed =
        "zembrolt: the window on the X server " + server.name + " was destroyed by another program\n";
    if (result.errors != destroyed)
        expectOneLine(result, "zembrolt: the X server " + server.name + " refused a request (",
                      "; the window may have been closed by another program");
}

// A window covered by another and uncovered again, on an X server that
// keeps no copy of it (no compositing manager, as on many desktops and
// over VNC): the landed frame must come back, not the other window's
// pixels. sdl12-compat does not repaint on its own; the wait loop presents
// the frame again on the expose.
TEST_F(XServerAroundTheLoops, AnUncoveredWindowShowsItsLastFrameAgain)
{
    start();
    waitForFirstFrame();
    if (HasFatalFailure())
        return;
    // The animation ended, the frame standing in the wait loop.
    end(Ending::sigterm);
    const int screen = DefaultScreen(server.display);
    XSetWindowAttributes over {};
    over.override_redirect = True;
    over.background_pixel = 0x00ff00;
    Window cover = XCreateWindow(server.display, RootWindow(server.display, screen), 0, 0,
                                 unsigned(DisplayWidth(server.display, screen)),
                                 unsigned(DisplayHeight(server.display, screen)), 0,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel, &over);
    XMapRaised(server.display, cover);
    XSync(server.display, False);
    const bool covered = waitWhile(Working(child, server.process()), [&] {
        Picture shown = captureWindow();
        return shown.width > 0 && shown.at(20, 20).g == 255 && shown.at(20, 20).r == 0;
    });
    XDestroyWindow(server.display, cover);
    XSync(server.display, False);
    ASSERT_TRUE(covered) << "the cover never showed";
    EXPECT_EQ(waitForPicture(composeFrame(background, sprite, 580, 50)), 0)
        << "the window did not show its last frame again";
    end(Ending::sigterm);
    RunResult result = finishProgram(child, hangSeconds);
    EXPECT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.status, 0);
}

// The watch reads every event that comes: a window moved (each move a
// ConfigureNotify before the DestroyNotify) and then destroyed is still
// seen destroyed. The server is held meanwhile (a grab), so that the
// program's own requests on the window wait, and cannot fail first.
TEST_F(XServerAroundTheLoops, WindowMovedThenDestroyedIsSeenDestroyed)
{
    start();
    waitForFirstFrame();
    if (HasFatalFailure())
        return;
    XGrabServer(server.display);
    ASSERT_TRUE(onWindow([&](Window w) {
        for (int i = 1; i <= 3; ++i)
            XMoveWindow(server.display, w, 10 * i, 10 * i);
        XDestroyWindow(server.display, w);
        return true;
    }));
    // A program that missed the destruction waits on the held server: it
    // sleeps, with no CPU time gained.
    const bool ended = waitForEnd(child, asleepSeconds, hangSeconds);
    XUngrabServer(server.display);
    XSync(server.display, False);
    RunResult result = finishProgram(child, hangSeconds);
    EXPECT_TRUE(ended) << "still waiting on the server after its window was destroyed";
    EXPECT_EQ(result.errors, "zembrolt: the window on the X server " + server.name +
                                 " was destroyed by another program\n");
}

// The line for an X error names the request that failed, and guesses that
// another program closed the window only where a window or a drawable is
// what was missing. Seen through the program's own handler, with requests
// on ids that no client has made.
TEST(XServerErrors, TheLineNamesTheRequestAndGuessesOnlyForAMissingWindow)
{
    XServer server;
    ASSERT_NE(server.display, nullptr);
    struct Case {
        const char* request;
        std::function<void(Display*)> make;
        bool guess;
    };
    const Case cases[] = {
        {"X_FreePixmap", [](Display* d) { XFreePixmap(d, 0x7fffff); }, false},
        {"X_FreeColormap", [](Display* d) { XFreeColormap(d, 0x7fffff); }, false},
        {"X_MapWindow", [](Display* d) { XMapWindow(d, 0x7fffff); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        int errors[2];
        ASSERT_EQ(pipe(errors), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(errors[1], 2);
            catchXFailures();
            Display* display = XOpenDisplay(server.name.c_str());
            if (!display)
                _exit(3);
            c.make(display);
            XSync(display, False);
            _exit(0);
        }
        close(errors[1]);
        std::string line;
        char chunk[512];
        for (ssize_t got; (got = read(errors[0], chunk, sizeof chunk)) > 0;)
            line.append(chunk, size_t(got));
        close(errors[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << line;
        EXPECT_EQ(line.rfind("zembrolt: the X server " + server.name + " refused a request (" +
                                 c.request + "): ",
                             0),
                  0u)
            << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        EXPECT_EQ(line.find("closed by another program") != std::string::npos, c.guess) << line;
    }
}

// The display's name in the lines of the X library's handlers is written
// as the other lines write names: a terminal gets no control character of
// it. The connection's name is changed under the library for the test;
// then a request that the server refuses, and a connection cut under it.
TEST(XServerErrors, TheDisplaysNameIsWrittenPrintably)
{
    XServer server;
    ASSERT_NE(server.display, nullptr);
    static char odd[] = ":0\x1b[2J\n";
    for (bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "connection cut" : "request refused");
        int errors[2];
        ASSERT_EQ(pipe(errors), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(errors[1], 2);
            catchXFailures();
            Display* display = XOpenDisplay(server.name.c_str());
            if (!display)
                _exit(3);
            reinterpret_cast<_XPrivDisplay>(display)->display_name = odd;
            if (cut)
                shutdown(ConnectionNumber(display), SHUT_RDWR);
            else
                XFreePixmap(display, 0x7fffff);
            XSync(display, False);
            _exit(0);
        }
        close(errors[1]);
        std::string line;
        char chunk[512];
        for (ssize_t got; (got = read(errors[0], chunk, sizeof chunk)) > 0;)
            line.append(chunk, size_t(got));
        close(errors[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << line;
        const std::string shown = ":0\\x1b[2J\\x0a";
        EXPECT_EQ(line.rfind(cut ? "zembrolt: lost the connection to the X server " + shown + "\n"
                                 : "zembrolt: the X server " + shown + " refused a request (",
                             0),
                  0u)
            << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    }
}

// A screen number that no X server has, as a typo gives it: the X library
// takes it as it stands, and classic SDL crashed on it.
TEST_F(XServerAroundTheLoops, AScreenNumberThatNoServerHasEndsItWithOneLine)
{
    for (const char* screen : {".-1", ".256", ".99999999999999999999", ".x"}) {
        SCOPED_TRACE(screen);
        const std::string display = server.name + screen;
        RunResult result = runProgram(ZEMBROLT_PROGRAM, dir,
                                      {{"DISPLAY", display}, {"SDL_VIDEODRIVER", "x11"},
                                       {"WAYLAND_DISPLAY", ""}},
                                      hangSeconds);
        EXPECT_TRUE(result.exited) << "signal " << result.signal;
        EXPECT_EQ(result.status, 1);
        expectOneLine(result, "zembrolt: cannot start SDL video: DISPLAY " + display +
                                  " names no screen", "");
    }
}

// A server at its client limit refuses the program in its own words, and
// the line says what to do about it, not "no display"; left to choose or
// asked for X.
TEST_F(XServerAroundTheLoops, AServerAtItsClientLimitEndsItWithOneLine)
{
    std::vector<Display*> clients;
    for (Display* more; clients.size() < 4096 && (more = XOpenDisplay(server.name.c_str()));)
        clients.push_back(more);
    for (const char* driver : {"", "x11"}) {
        SCOPED_TRACE(driver);
        RunResult result = runProgram(ZEMBROLT_PROGRAM, dir,
                                      {{"DISPLAY", server.name}, {"SDL_VIDEODRIVER", driver},
                                       {"SDL_VIDEO_DRIVER", ""}, {"WAYLAND_DISPLAY", ""}},
                                      hangSeconds);
        EXPECT_TRUE(result.exited) << "signal " << result.signal;
        EXPECT_EQ(result.status, 1);
        expectOneLine(result, "zembrolt: cannot start SDL video: the X server " + server.name +
                                  " refused the connection (Maximum number of clients reached)",
                      "-maxclients");
    }
    for (Display* client : clients)
        XCloseDisplay(client);
}

// A server with one or two places left: the program's own connection
// takes one, and SDL's (classic SDL makes two) are refused. The X library
// said "Maximum number of clients reached" for each, and then came a line
// that the server answers but SDL fell back to a driver that shows
// nothing. One line names the client limit. The server frees a place a
// moment after its client goes, so the program's own connection may be
// the one refused: its line names the limit too.
TEST_F(XServerAroundTheLoops, AServerWithOneOrTwoPlacesLeftEndsItWithOneLine)
{
    std::vector<Display*> clients;
    auto fill = [&] {
        for (Display* more; clients.size() < 4096 && (more = XOpenDisplay(server.name.c_str()));)
            clients.push_back(more);
    };
    for (size_t left : {1, 2}) {
        for (const char* driver : {"", "x11"}) {
            SCOPED_TRACE(std::to_string(left) + " left, driver \"" + driver + "\"");
            fill();
            ASSERT_GT(clients.size(), left);
            for (size_t i = 0; i < left; ++i) {
                XCloseDisplay(clients.back());
                clients.pop_back();
            }
            XSync(clients.front(), False);
            RunResult result = runProgram(ZEMBROLT_PROGRAM, dir,
                                          {{"DISPLAY", server.name}, {"SDL_VIDEODRIVER", driver},
                                           {"SDL_VIDEO_DRIVER", ""}, {"WAYLAND_DISPLAY", ""}},
                                          hangSeconds);
            EXPECT_TRUE(result.exited) << "signal " << result.signal;
            EXPECT_EQ(result.status, 1);
            expectOneLine(result, "zembrolt: cannot start SDL video: the X server " + server.name +
                                      " refused ",
                          "(Maximum number of clients reached); close some of its programs, or "
                          "start it with a higher -maxclients");
        }
    }
    for (Display* client : clients)
        XCloseDisplay(client);
}

// Too few file descriptors for the connections to the X server (ulimit -n):
// one line that says so, never "no display was found".
TEST_F(XServerAroundTheLoops, TooFewFileDescriptorsEndItWithOneLine)
{
    // A soft limit under a high hard one (ulimit -Sn) is the one that
    // holds, and the one the line names.
    for (const char* limit : {"-n 4", "-n 5", "-n 6", "-Sn 6"}) {
        SCOPED_TRACE(limit);
        // Whatever this process was given besides the standard streams
        // (CTest's descriptors) is closed first: the limit counts them.
        writeScript(dir + "/limited", std::string("exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-\nulimit ") +
                                          limit + "\nexec '" ZEMBROLT_PROGRAM "'");
        RunResult result = runProgram(dir + "/limited", dir,
                                      {{"DISPLAY", server.name}, {"SDL_VIDEODRIVER", ""},
                                       {"SDL_VIDEO_DRIVER", ""}, {"WAYLAND_DISPLAY", ""}},
                                      hangSeconds);
        EXPECT_TRUE(result.exited) << "signal " << result.signal;
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
        EXPECT_TRUE(result.errors.find("ulimit -n") != std::string::npos ||
                    result.errors.find("Too many open files") != std::string::npos)
            << result.errors;
        EXPECT_EQ(result.errors.find("no display was found"), std::string::npos) << result.errors;
        if (std::string(limit) == "-Sn 6") {
            EXPECT_NE(result.errors.find("may have only 6 files open (ulimit -n)"), std::string::npos)
                << result.errors;
        }
    }
}

// An X authority file holding one MIT-MAGIC-COOKIE-1 for every display of
// every host (FamilyWild, with an empty display number), as xauth writes
// it: each field is a 16-bit big-endian length and its bytes.
std::string authorityWithCookie(const std::string& cookie)
{
    auto field = [](const std::string& bytes) {
        return std::string(1, char(bytes.size() >> 8)) + char(bytes.size() & 0xff) + bytes;
    };
    return std::string("\xff\xff", 2) + field("") + field("") + field("MIT-MAGIC-COOKIE-1") +
           field(cookie);
}

// A server that answers and refuses the program, as after su or sudo,
// when XAUTHORITY no longer names the cookie: one line that says so, on
// every SDL, where the X library and SDL printed several and a wrong "no
// display was found".
TEST(XServerRefusing, ACookieItLacksEndsItWithOneLine)
{
    TempDir dir;
    copyFile(ZEMBROLT_DATA_DIR "/bg.bmp", dir + "/bg.bmp");
    copyFile(ZEMBROLT_DATA_DIR "/pleft.bmp", dir + "/pleft.bmp");
    writeFile(dir + "/authority", authorityWithCookie("0123456789abcdef"));
    writeFile(dir + "/other", authorityWithCookie("fedcba9876543210"));
    const char* before = std::getenv("XAUTHORITY");
    const std::string kept = before ? before : "";
    setenv("XAUTHORITY", (dir + "/authority").c_str(), 1);
    {
        XServer guarded(24, dir + "/authority");
        ASSERT_NE(guarded.display, nullptr) << "cannot start Xvfb with an authority file";
        for (const std::string& authority : {dir + "/other", dir + "/none"}) {
            SCOPED_TRACE(authority);
            RunResult result = runProgram(ZEMBROLT_PROGRAM, dir,
                                          {{"DISPLAY", guarded.name}, {"XAUTHORITY", authority},
                                           {"SDL_VIDEODRIVER", ""}, {"WAYLAND_DISPLAY", ""},
                                           // sdl2-compat copies SDL_VIDEODRIVER into
                                           // SDL 3's name in this process.
                                           {"SDL_VIDEO_DRIVER", ""}},
                                          hangSeconds);
            EXPECT_TRUE(result.exited) << "signal " << result.signal;
            EXPECT_EQ(result.status, 1);
            expectOneLine(result, "zembrolt: cannot start SDL video: the X server " + guarded.name +
                                      " refused the connection (", "XAUTHORITY");
        }
    }
    if (before)
        setenv("XAUTHORITY", kept.c_str(), 1);
    else
        unsetenv("XAUTHORITY");
}

// Under a limit on address space, as a shared machine sets one: the window
// opens and the program ends as ever. sdl12-compat, drawing OpenGL through
// Mesa, died by SIGSEGV under limits from 500 MB to 2 GB; with the
// software presentation it keeps to a few tens of megabytes.
TEST_F(XServerAroundTheLoops, UnderAnAddressSpaceLimitItRunsAsEver)
{
    if (std::getenv("ASAN_OPTIONS") != nullptr)
        GTEST_SKIP() << "AddressSanitizer reserves far more address space than any limit";
    // SDL 3 loads Mesa for every X window, whatever presents it, and Mesa's
    // LLVM aborts under limits up to 2 GB.
    if (sdlStack().find("SDL3") != std::string::npos)
        GTEST_SKIP() << "SDL 3 loads Mesa for an X window, which does not start under this limit";
    start("ulimit -v 600000");
    waitForFirstFrame();
    if (HasFatalFailure())
        return;
    end(Ending::sigterm);
    kill(child.pid, SIGTERM);
    RunResult result = finishProgram(child, hangSeconds);
    EXPECT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.status, 0) << result.errors;
}

// A 30-bit X screen, as on 10-bit desktops: classic SDL would draw every
// pixel black, and says so instead; sdl12-compat draws it.
TEST(XServerDeepScreen, ThirtyBitsDrawnOrRefusedInOneLine)
{
    XServer deep(30);
    ASSERT_NE(deep.display, nullptr) << "cannot start Xvfb at 30 bits";
    TempDir dir;
    copyFile(ZEMBROLT_DATA_DIR "/bg.bmp", dir + "/bg.bmp");
    copyFile(ZEMBROLT_DATA_DIR "/pleft.bmp", dir + "/pleft.bmp");
    Child child = startProgram(ZEMBROLT_PROGRAM, dir,
                               {{"DISPLAY", deep.name}, {"SDL_VIDEODRIVER", "x11"},
                                {"WAYLAND_DISPLAY", ""}});
    if (onSdl12Compat()) {
        EXPECT_TRUE(waitForCpu(child, ranOnSeconds, hangSeconds)) << "it did not run on";
        kill(child.pid, SIGKILL);
        finishProgram(child, hangSeconds);
    } else {
        RunResult result = finishProgram(child, hangSeconds);
        EXPECT_TRUE(result.exited) << "signal " << result.signal;
        EXPECT_EQ(result.status, 1);
        expectOneLine(result, "zembrolt: cannot draw on this display: its colours have 10 bits a "
                              "channel", "");
    }
}

// Started with standard error closed (a script's 2>&-), with the sprite
// missing: the X connection would take descriptor 2, and the error line
// would go into it and hang the program for good.
TEST_F(XServerAroundTheLoops, ClosedStandardErrorNeverReachesTheXConnection)
{
    ASSERT_EQ(remove((dir + "/pleft.bmp").c_str()), 0);
    start("exec 2>&-");
    EXPECT_TRUE(waitForEnd(child, asleepSeconds, hangSeconds)) << "hung";
    RunResult result = finishProgram(child, 0);
    EXPECT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.status, 1);
}

// SIGQUIT (Ctrl-\\) at random moments of the animation, which flips all the
// time: it ends the program at once, by SIGQUIT, as it ends any program.
// Classic SDL's own handler would freeze it in most runs.
TEST_F(XServerAroundTheLoops, SigquitEndsItAtAnyMoment)
{
    std::mt19937 random(20261218);
    std::uniform_real_distribution<double> cpu(0.0, 0.3);
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        start("ulimit -c 0");
        waitForFirstFrame();
        if (HasFatalFailure())
            return;
        waitForCpu(child, cpu(random), hangSeconds);
        kill(child.pid, SIGQUIT);
        EXPECT_TRUE(waitForEnd(child, asleepSeconds, hangSeconds)) << "frozen";
        RunResult result = finishProgram(child, 0);
        EXPECT_EQ(result.signal, SIGQUIT) << "exited with " << result.status;
        window = 0;
    }
}

// The X server lost while SDL opens the window: the program's own idle
// connection, watched from before SDL starts, sees it at once, and the
// program ends with its line there and then. SDL's GL stack would read the
// dead connection through XCB and crash (sdl12-compat, now and then).
// The scripted SDL holds the program asleep at SDL_SetVideoMode meanwhile:
// only the watch can end it.
TEST(XServerLost, WhileSdlOpensTheWindowTheWatchSeesIt)
{
    TempDir dir;
    copyFile(ZEMBROLT_DATA_DIR "/bg.bmp", dir + "/bg.bmp");
    copyFile(ZEMBROLT_DATA_DIR "/pleft.bmp", dir + "/pleft.bmp");
    writeFile(dir + "/script", "pause SDL_SetVideoMode\nquit 0\nquit 1\n");
    ASSERT_EQ(mkfifo((dir + "/release").c_str(), 0600), 0);
    XServer doomed;
    ASSERT_NE(doomed.display, nullptr);
    Child child = startProgram(ZEMBROLT_SCRIPTED, dir,
                               {{"DISPLAY", doomed.name}, {"SDL_VIDEODRIVER", ""},
                                {"SDL_VIDEO_DRIVER", ""}, {"WAYLAND_DISPLAY", ""},
                                {"ZEMBROLT_SCRIPT", dir + "/script"},
                                {"ZEMBROLT_TRACE", dir + "/trace"},
                                {"ZEMBROLT_RELEASE", dir + "/release"}});
    auto paused = [&] {
        return readFile(dir + "/trace").find("paused in SDL_SetVideoMode") != std::string::npos;
    };
    for (double until = monotonicSeconds() + patientSeconds;
         !paused() && isRunning(child) && monotonicSeconds() < until;)
        sleepSeconds(0.01);
    ASSERT_TRUE(paused()) << finishProgram(child, 0).errors;
    doomed.kill();
    // Held asleep, it ends only by the watch.
    const bool ended = waitForEnd(child, asleepSeconds, hangSeconds);
    int release = open((dir + "/release").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (release >= 0)
        close(release);
    RunResult result = finishProgram(child, hangSeconds);
    EXPECT_TRUE(ended) << "the lost server went unseen while SDL opened the window";
    EXPECT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "zembrolt: lost the connection to the X server " + doomed.name + "\n");
}

// The X server lost at random moments of the set-up, the window's making
// among them (sdl12-compat died by SIGSEGV inside Mesa's GLX there, which
// reads the dead connection through XCB and no handler of the program's):
// every run ends with one line and status 1, never by a signal. The moment is the program's own CPU time, so it falls inside
// the set-up however busy the machine is; the test says how the runs ended.
TEST(XServerLost, AtAnyMomentOfTheSetUpItEndsWithOneLine)
{
    TempDir dir;
    copyFile(ZEMBROLT_DATA_DIR "/bg.bmp", dir + "/bg.bmp");
    copyFile(ZEMBROLT_DATA_DIR "/pleft.bmp", dir + "/pleft.bmp");
    std::mt19937 random(20261219);
    std::uniform_real_distribution<double> cpu(0.0, 0.08);
    std::map<std::string, int> endings;
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        XServer doomed;
        ASSERT_NE(doomed.display, nullptr);
        Child child = startProgram(ZEMBROLT_PROGRAM, dir,
                                   {{"DISPLAY", doomed.name}, {"SDL_VIDEODRIVER", ""},
                                    {"SDL_VIDEO_DRIVER", ""}, {"WAYLAND_DISPLAY", ""}});
        waitForCpu(child, cpu(random), hangSeconds);
        // Whether SDL had made its window yet, as the server saw it.
        bool made = false;
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(doomed.display, DefaultRootWindow(doomed.display), &root, &parent,
                       &children, &count)) {
            for (unsigned i = 0; i < count; ++i)
                made = made || windowName(doomed.display, children[i], false) == "Zembrolt";
            XFree(children);
        }
        doomed.kill();
        // Nothing is left to wait on: a program asleep this long with no
        // CPU time gained is frozen, and what it sleeps in says where.
        std::string frozen;
        if (!waitForEnd(child, asleepSeconds, hangSeconds))
            frozen = describeProcessTree(child.pid);
        RunResult result = finishProgram(child, 0);
        EXPECT_EQ(frozen, "") << "still running after its X server died";
        EXPECT_TRUE(result.exited) << "signal " << result.signal << ": " << result.errors;
        EXPECT_EQ(result.status, 1) << result.errors;
        EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
        EXPECT_EQ(result.errors.rfind("zembrolt: ", 0), 0u) << result.errors;
        // The line without the display's name, which differs from run to run.
        std::string line = result.errors.substr(0, result.errors.find(doomed.name));
        ++endings[std::string(made ? "window made, " : "no window yet, ") +
                  (result.exited ? line : "signal " + std::to_string(result.signal))];
    }
    for (const auto& ending : endings)
        std::cout << ending.second << " of 20: " << ending.first << "\n";
}

// A viewable window named "Zembrolt" of the program's size anywhere under
// parent: a window manager puts the program's window in a frame of its
// own, which may carry the title too (mutter 44 on draws its frames in a
// client of its own). 0 where none is.
Window findFramedWindow(Display* display, Window parent)
{
    Window root, up, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        found = windowName(display, children[i], false) == "Zembrolt" &&
                        attributes.width == WindowModel::width &&
                        attributes.height == WindowModel::height
                    ? children[i]
                    : findFramedWindow(display, children[i]);
    }
    if (children)
        XFree(children);
    return found;
}

// Ends a child, and all it started, with the scope, however the test ends.
class EndsWithScope {
public:
    explicit EndsWithScope(Child& child) : child(child) {}
    ~EndsWithScope()
    {
        if (child.errorsFd >= 0)
            finishProgram(child, 0);
    }
    EndsWithScope(const EndsWithScope&) = delete;
    EndsWithScope& operator=(const EndsWithScope&) = delete;

private:
    Child& child;
};

// GNOME on X11: mutter as the compositing manager kept a frame from just
// before the landing on the screen in about a quarter of the runs, while
// the window held the landed frame: one run in ten on an idle machine, one
// in four on a busy one. In every run the screen must come to show the
// landed frame; in 40 runs a fault of one run in ten shows in one at least
// with a probability of 98 %. Space is held by the input preload. The program's own CPU time is the clock that ends a wait for a
// frame that does not come: it spins all along, so once it has run for
// 10 s of CPU time since the landing, at least as long has passed, and
// mutter, beside it on the same machine, has had its share of that time
// to paint whatever the program presented.
TEST(XServerUnderMutter, TheScreenComesToShowTheLandedFrameInEveryRun)
{
#ifdef ZEMBROLT_WITHOUT_MUTTER
    GTEST_SKIP() << "the package build takes mutter as absent";
#endif
    if (!onPath("mutter")) {
        if (std::getenv("CI"))
            FAIL() << "mutter is needed in CI";
        GTEST_SKIP() << "mutter is not installed (apt-get install mutter)";
    }
    const Picture background = loadBitmap(ZEMBROLT_DATA_DIR "/bg.bmp");
    const Picture sprite = loadBitmap(ZEMBROLT_DATA_DIR "/pleft.bmp");
    ASSERT_EQ(background.width, 640) << SDL_GetError();
    ASSERT_GT(sprite.width, 0) << SDL_GetError();
    XServer server;
    ASSERT_NE(server.display, nullptr) << "cannot start Xvfb";
    TempDir dir;
    copyFile(ZEMBROLT_DATA_DIR "/bg.bmp", dir + "/bg.bmp");
    copyFile(ZEMBROLT_DATA_DIR "/pleft.bmp", dir + "/pleft.bmp");
    // mutter 49 on (unstable's) has no X11 session left: no GNOME on X11.
    writeScript(dir + "/offers-x11", "mutter --help | grep -q -- --x11");
    if (runProgram(dir + "/offers-x11", dir, {}, hangSeconds).status != 0)
        GTEST_SKIP() << "this release's mutter has no X11 session (no --x11)";
    // Its settings in memory and its files in the test's folder; no
    // session bus (a bus that is not there: none is started for it).
    writeScript(dir + "/mutter", "exec mutter --x11 >mutter.log 2>&1");
    Child mutter = startProgram(dir + "/mutter", dir,
                                {{"DISPLAY", server.name},
                                 {"WAYLAND_DISPLAY", ""},
                                 {"XDG_RUNTIME_DIR", dir},
                                 {"XDG_CONFIG_HOME", dir},
                                 {"XDG_CACHE_HOME", dir},
                                 {"XDG_DATA_HOME", dir},
                                 {"GSETTINGS_BACKEND", "memory"},
                                 {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir + "/no-bus"}});
    EndsWithScope mutterEnds(mutter);
    // Compositing once it owns the screen's compositing manager selection.
    const Atom compositing = XInternAtom(server.display, "_NET_WM_CM_S0", False);
    if (!waitWhile(Working(mutter, server.process()),
                   [&] { return XGetSelectionOwner(server.display, compositing) != None; })) {
        const std::string log = readFile(dir + "/mutter.log");
        if (std::getenv("CI"))
            FAIL() << "mutter did not start compositing: " << log;
        GTEST_SKIP() << "mutter cannot start compositing here: " << log;
    }
    // The screen read as the test reads it must show a window of the test's
    // own, painted one colour, before the program's can be judged: Debian
    // 13's mutter 48 in Xvfb showed none where the test reads it.
    {
        // The X server paints its background itself: nothing is drawn in
        // a loop that would keep mutter busy.
        Display* own = server.display;
        Window test = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, WindowModel::width,
                                          WindowModel::height, 0, 0, 0x336699);
        XStoreName(own, test, "Zembrolt calibration");
        XMapWindow(own, test);
        XSync(own, False);
        // mutter's own CPU time is the clock: reading the screen keeps the
        // X server busy, but not mutter once it has painted.
        const bool shown = waitWhile(Working(mutter, 0), [&] {
            const Picture shot = capture(own, test);
            if (shot.width == 0)
                return false;
            for (const Rgb& pixel : shot.pixels)
                if (pixel != Rgb{0x33, 0x66, 0x99})
                    return false;
            return true;
        });
        XDestroyWindow(own, test);
        XSync(own, False);
        if (!shown)
            GTEST_SKIP() << "this mutter does not show a window of the test's own where the test "
                            "reads the screen: "
                         << readFile(dir + "/mutter.log");
    }
    // The sanitizers' runtime would refuse a library loaded ahead of its own.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const WindowModel landed = composeFrame(background, sprite, 289, 341);
    const int runs = 40;
    int stale = 0;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        remove((dir + "/trace").c_str());
        Child program = startProgram(
            ZEMBROLT_PROGRAM, dir,
            {{"DISPLAY", server.name},
             {"SDL_VIDEODRIVER", "x11"},
             {"WAYLAND_DISPLAY", ""},
             {"LD_PRELOAD", ZEMBROLT_PRELOAD},
             // No quit request: the program waits on its last frame.
             {"ZEMBROLT_QUIT_DRAINS", "-1"},
             {"ZEMBROLT_TRACE", dir + "/trace"},
             {"ASAN_OPTIONS",
              (asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"}});
        EndsWithScope programEnds(program);
        Working working(program, server.process());
        ASSERT_TRUE(waitWhile(working, [&] {
            return readFile(dir + "/trace").find("frame 289 341\n") != std::string::npos;
        })) << "it did not land: "
            << finishProgram(program, 0).errors;
        const double landedAt = viewProcess(program.pid).cpuSeconds;
        Window window = 0;
        const int missing = waitForFrame(
            [&] {
                if (!window)
                    window = findFramedWindow(server.display, DefaultRootWindow(server.display));
                const Picture shot = window ? capture(server.display, window) : Picture();
                if (shot.width == 0)
                    window = 0;
                return shot;
            },
            landed, background, sprite,
            [&] { return working() && viewProcess(program.pid).cpuSeconds - landedAt < 10; });
        EXPECT_EQ(missing, 0) << "the screen kept another frame";
        stale += missing != 0;
        finishProgram(program, 0);
        // Its window gone before the next one is looked for.
        ASSERT_TRUE(waitWhile(Working(mutter, server.process()), [&] {
            return findFramedWindow(server.display, DefaultRootWindow(server.display)) == 0;
        })) << "the window stayed after its program ended";
    }
    std::cout << stale << " of " << runs << " runs kept another frame on the screen\n";
}

}
