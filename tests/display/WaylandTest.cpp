// SPDX-License-Identifier: MIT
// The built program as a native Wayland client, in a real compositor:
// weston, nested in an Xvfb of its own, which gives it a seat (the X
// server's keyboard and pointer) and a screen to read back. Its window
// found on that screen, its first and landed frames pixel for pixel, Space
// held through the compositor, ended by the close button of its title bar,
// by SIGINT and SIGTERM, and the compositor killed under it. Classic SDL
// has no Wayland driver: there the tests are skipped, saying so. The
// compositors that the program refuses, or that fail it, are the test's
// own, scripted: no weston build need offer them.

#include "LostDisplay.h"
#include "Run.h"
#include "SdlStack.h"
#include "WindowModel.h"
#include "XScreen.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <regex>
#include <vector>
#include <string>

#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char* const socketName = "zembrolt-test";

// The program's two bitmaps, copied into dir.
void copyBitmaps(const std::string& dir)
{
    copyFile(ZEMBROLT_DATA_DIR "/bg.bmp", dir + "/bg.bmp");
    copyFile(ZEMBROLT_DATA_DIR "/pleft.bmp", dir + "/pleft.bmp");
}

// A folder of the test's own with the program's two bitmaps in it.
TempDir folderWithBitmaps()
{
    TempDir dir;
    copyBitmaps(dir);
    return dir;
}
// weston with arguments (its backend, its shell, --socket=socket), in
// dir, which stands for the session's runtime folder, its log in
// weston.log there: started, and waited for until its socket is there,
// it has ended, or a hang's time is up. listens() tells which.
Child startWeston(const std::string& dir, const std::string& arguments, const std::string& socket,
                  std::vector<std::pair<std::string, std::string>> environment = {})
{
    writeScript(dir + "/compositor", "exec weston " + arguments + " >weston.log 2>&1");
    environment.push_back({"XDG_RUNTIME_DIR", dir});
    environment.push_back({"WAYLAND_DISPLAY", ""});
    Child compositor = startProgram(dir + "/compositor", dir, environment);
    const std::string path = dir + "/" + socket;
    struct stat info {};
    const double until = monotonicSeconds() + hangSeconds;
    while (stat(path.c_str(), &info) != 0 && isRunning(compositor) && monotonicSeconds() < until)
        sleepSeconds(0.05);
    return compositor;
}

// Whether weston's socket is in dir; where it is not, its log says why.
::testing::AssertionResult listens(const std::string& dir, const std::string& socket)
{
    struct stat info {};
    if (stat((dir + "/" + socket).c_str(), &info) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "weston did not start: " << readFile(dir + "/weston.log");
}

const int screenWidth = 1024, screenHeight = 768;
// The output's size, in the X window that weston opens at the top left.
const int outputWidth = 800, outputHeight = 600;

const Scenario runs[] = {
    {"LandsAndClosesByItsCloseButton", true, Ending::close, Ending::close},
    {"CloseButtonBeforeSpaceNeedsASecondClose", false, Ending::close, Ending::close},
    {"LandsAndEndsOnSigterm", true, Ending::sigterm, Ending::sigterm},
    {"SigintBeforeSpaceThenSigterm", false, Ending::sigint, Ending::sigterm},
};

// The lines the program itself wrote: libraries under SDL print warnings
// of their own (Mesa's EGL with no GPU, GTK's decorations).
std::string ownLines(const std::string& errors)
{
    std::string own;
    for (size_t at = 0; at < errors.size();) {
        size_t end = errors.find('\n', at);
        end = end == std::string::npos ? errors.size() : end + 1;
        if (errors.compare(at, 9, "zembrolt:") == 0)
            own += errors.substr(at, end - at);
        at = end;
    }
    return own;
}

class WaylandInWeston : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!onSdl12Compat())
            GTEST_SKIP() << "classic SDL 1.2 has no Wayland driver: the program can only open an "
                            "X11 window (the X server test covers it)";
        if (!ZEMBROLT_WESTON_X11)
            GTEST_SKIP() << "this weston has no X11 backend or no desktop shell (CMake said "
                            "which), and these tests run weston nested in an X server";
        background = loadBitmap(ZEMBROLT_DATA_DIR "/bg.bmp");
        sprite = loadBitmap(ZEMBROLT_DATA_DIR "/pleft.bmp");
        ASSERT_EQ(background.width, 640) << SDL_GetError();
        ASSERT_NE(server.display, nullptr) << "cannot start Xvfb";
        copyBitmaps(dir);
        // The title bar is libdecor's, drawn by the one plugin it finds in
        // a folder of the test's: the cairo one. The GTK plugin, which
        // libdecor prefers where both are installed, draws the same close
        // button but takes no clicks that come through weston's X11 backend.
        glob_t found{};
        if (glob("/usr/lib/*/libdecor/plugins-1/libdecor-cairo.so", 0, nullptr, &found) == 0 &&
            found.gl_pathc > 0) {
            mkdir((dir + "/decorations").c_str(), 0700);
            copyFile(found.gl_pathv[0], dir + "/decorations/libdecor-cairo.so");
        }
        globfree(&found);
        struct stat plugin {};
        ASSERT_EQ(stat((dir + "/decorations/libdecor-cairo.so").c_str(), &plugin), 0)
            << "libdecor's cairo plugin is missing: install libdecor-0-plugin-1-cairo";
        startCompositor();
    }

    void TearDown() override
    {
        if (program.pid > 0 && program.errorsFd >= 0)
            finishProgram(program, 0);
        if (compositor.pid > 0 && compositor.errorsFd >= 0)
            finishProgram(compositor, 0);
    }

    // weston on the test's X server, its socket in the test's folder, which
    // stands for the session's runtime folder. Never idle: it would blank
    // the screen on a slow run.
    void startCompositor()
    {
        compositor = startWeston(dir,
                                 std::string("--backend=x11-backend.so --socket=") + socketName +
                                     " --width=" + std::to_string(outputWidth) + " --height=" +
                                     std::to_string(outputHeight) + " --idle-time=0",
                                 socketName, {{"DISPLAY", server.name}});
        ASSERT_TRUE(listens(dir, socketName));
        // Keys typed on the X server go to weston's window: with no window
        // manager, the focus follows the pointer.
        XWarpPointer(server.display, None, DefaultRootWindow(server.display), 0, 0, 0, 0,
                     outputWidth / 2, outputHeight / 2);
        XFlush(server.display);
    }

    // The program as a Wayland client only: no X display to fall back to,
    // and no driver asked for (sdl2-compat, which the test's own SDL may
    // stand on, puts SDL 3's name for the variable into its environment).
    void start()
    {
        program = startProgram(ZEMBROLT_PROGRAM, dir,
                               {{"WAYLAND_DISPLAY", socketName},
                                {"XDG_RUNTIME_DIR", dir},
                                {"DISPLAY", ""},
                                {"SDL_VIDEODRIVER", ""},
                                {"SDL_VIDEO_DRIVER", ""},
                                {"LIBDECOR_PLUGIN_DIR", dir + "/decorations"}});
    }

    // Where the output shows the expected frame, found by a search of the
    // screen; the window's place is weston's choice. False when the time
    // is up or the program has ended.
    // With the sprite's place at rest left out, the frame is found by its
    // background alone.
    bool findFrame(const WindowModel& expected, double timeoutSeconds, bool backgroundOnly = false)
    {
        double until = monotonicSeconds() + timeoutSeconds;
        for (; monotonicSeconds() < until && isRunning(program); sleepSeconds(0.1)) {
            Picture screen = captureScreen(server.display, 0, 0, screenWidth, screenHeight);
            if (screen.width == 0)
                continue;
            const int skipWidth = backgroundOnly ? sprite.width : 0;
            const int skipHeight = backgroundOnly ? sprite.height : 0;
            for (int y = 0; y + WindowModel::height <= screen.height; ++y)
                for (int x = 0; x + WindowModel::width <= screen.width; ++x)
                    if (showsAt(screen, x, y, expected, skipWidth, skipHeight)) {
                        frameX = x;
                        frameY = y;
                        return true;
                    }
        }
        return false;
    }

    // Whether the screen shows expected at (atX, atY), but for a box of
    // skipWidth x skipHeight where the sprite rests.
    static bool showsAt(const Picture& screen, int atX, int atY, const WindowModel& expected,
                        int skipWidth = 0, int skipHeight = 0)
    {
        auto looked = [&](int x, int y) {
            return expected.reached(x, y) &&
                   !(x >= 580 && x < 580 + skipWidth && y >= 50 && y < 50 + skipHeight);
        };
        // A few scattered pixels first, most places fail on them.
        for (int i = 0; i < 64; ++i) {
            int x = (i * 149) % WindowModel::width, y = (i * 73) % WindowModel::height;
            if (looked(x, y) && !(screen.at(atX + x, atY + y) == expected.window.at(x, y)))
                return false;
        }
        for (int y = 0; y < WindowModel::height; ++y)
            for (int x = 0; x < WindowModel::width; ++x)
                if (looked(x, y) && !(screen.at(atX + x, atY + y) == expected.window.at(x, y)))
                    return false;
        return true;
    }

    // Pixels of the window, where it was found, that differ from the
    // expected frame: at once, or once the time is up.
    int waitForPicture(const WindowModel& expected, double timeoutSeconds)
    {
        return waitForFrame([&] { return captureFrame(); }, expected, background, sprite,
                            timeoutSeconds);
    }

    // The same, for as long as the program or the compositor works.
    int waitForPicture(const WindowModel& expected)
    {
        Working working(program, compositor.pid);
        return waitForFrame([&] { return captureFrame(); }, expected, background, sprite,
                            [&] { return working(); });
    }

    Picture captureFrame()
    {
        return captureScreen(server.display, frameX, frameY, WindowModel::width,
                             WindowModel::height);
    }

    // The first frame, for as long as the program or the compositor works.
    // The window is found by its background, and then the frame judged
    // there: a sprite drawn wrong (its key missed, say) fails at once, and
    // is not searched for until the time is up.
    bool findFirstFrame()
    {
        const WindowModel first = composeFrame(background, sprite, 580, 50);
        return waitWhile(Working(program, compositor.pid),
                         [&] { return findFrame(first, 0.5, true); }) &&
               waitForPicture(first) == 0;
    }

    // A click on the close button of the title bar that libdecor draws
    // above the window, at its top right in each of its plugins.
    void clickCloseButton()
    {
        // weston's X11 backend moves its pointer by the X pointer's steps,
        // and takes the X pointer's place as it stands only when the X
        // pointer enters its window: out of it first, and then in to the
        // button.
        XTestFakeMotionEvent(server.display, -1, screenWidth - 1, screenHeight - 1, 0);
        XSync(server.display, False);
        XTestFakeMotionEvent(server.display, -1, frameX + WindowModel::width - 17, frameY - 14, 0);
        XTestFakeButtonEvent(server.display, 1, True, 0);
        XTestFakeButtonEvent(server.display, 1, False, 0);
        // Back over the window, where the program hides the pointer, so
        // that it covers none of the picture.
        XTestFakeMotionEvent(server.display, -1, frameX + WindowModel::width / 2,
                             frameY + WindowModel::height / 2, 0);
        XFlush(server.display);
    }

    // Sends a quit request and waits until the program has taken it in, as
    // the X server test does: a signal delivered, or the click made, and
    // its loop run on for a while since.
    void end(Ending how)
    {
        if (how == Ending::close) {
            clickCloseButton();
        } else {
            int signal = how == Ending::sigterm ? SIGTERM : SIGINT;
            kill(program.pid, signal);
            waitForDelivery(program, signal, hangSeconds);
        }
        waitForCpu(program, ranOnSeconds, hangSeconds);
    }

    XServer server;
    Picture background, sprite;
    TempDir dir;
    Child compositor, program;
    int frameX = 0, frameY = 0;
};

class WaylandRuns : public WaylandInWeston, public ::testing::WithParamInterface<Scenario> {};

TEST_P(WaylandRuns, ShowsTheFallAndEndsOnTheSecondQuitOnly)
{
    const Scenario& run = GetParam();
    start();
    WindowModel first = composeFrame(background, sprite, 580, 50);
    ASSERT_TRUE(findFirstFrame())
        << "the first frame never showed: " << finishProgram(program, 0).errors;
    if (run.pressSpace) {
        KeyCode space = XKeysymToKeycode(server.display, XK_space);
        XTestFakeKeyEvent(server.display, space, True, 0);
        XFlush(server.display);
        int missing = waitForPicture(composeFrame(background, sprite, 289, 341));
        XTestFakeKeyEvent(server.display, space, False, 0);
        XFlush(server.display);
        ASSERT_EQ(missing, 0) << "the landed frame";
        end(run.first);
    } else {
        end(run.first);
        EXPECT_TRUE(isRunning(program)) << "ended on the first quit request";
        EXPECT_EQ(waitForPicture(first, 0), 0) << "the last frame stays";
        end(run.second);
    }
    RunResult result = finishProgram(program, hangSeconds);
    EXPECT_TRUE(result.exited) << "signal " << result.signal << ", timed out " << result.timedOut;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ownLines(result.errors), "");
}

INSTANTIATE_TEST_SUITE_P(InWeston, WaylandRuns, ::testing::ValuesIn(runs),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });

// The compositor killed under the program, as when a Wayland session ends
// or crashes: it ends at once with status 1 and one line of its own naming
// the compositor, and never spins on (its CPU time after the loss stays
// small).
TEST_F(WaylandInWeston, LosingTheCompositorEndsItWithOneLine)
{
    start();
    ASSERT_TRUE(findFirstFrame())
        << "the first frame never showed: " << finishProgram(program, 0).errors;
    RunResult result =
        expectItEndsOnTheLoss(program, [&] { finishProgram(compositor, 0); }, "the compositor");
    EXPECT_EQ(ownLines(result.errors),
              std::string("zembrolt: lost the connection to the Wayland compositor ") +
                  socketName + "\n")
        << result.errors;
}

// A socket of the test's own, named name in dir: a child process listens
// there and serves each connection as serve() says, until the test ends.
pid_t serveSocket(const std::string& dir, const std::function<void(int listening)>& serve,
                  const std::string& name = socketName)
{
    const std::string path = dir + "/" + name;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listening < 0 || bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listening, 16) != 0)
        return -1;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        becomeDisposableChild(parent);
        serve(listening);
        _exit(0);
    }
    close(listening);
    adoptChild(pid);
    return pid;
}

// The process of a socket's server, ended with the test's scope.
class Served {
public:
    explicit Served(pid_t pid) : pid(pid) {}
    Served(const Served&) = delete;
    Served& operator=(const Served&) = delete;
    ~Served() { killChildGroup(pid); }
    pid_t pid;
};

RunResult runOnSocket(const std::string& dir)
{
    return runProgram(ZEMBROLT_PROGRAM, dir,
                      {{"WAYLAND_DISPLAY", socketName},
                       {"XDG_RUNTIME_DIR", dir},
                       {"DISPLAY", ""},
                       {"SDL_VIDEODRIVER", ""},
                       {"SDL_VIDEO_DRIVER", ""}},
                      hangSeconds);
}

void expectTheLine(const RunResult& result, const std::string& line)
{
    EXPECT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, line);
}

// A Wayland string argument: its length with the NUL, then its bytes,
// padded to whole words.
std::vector<std::uint32_t> waylandString(const std::string& text)
{
    std::vector<std::uint32_t> words((text.size() + 1 + 3) / 4 + 1, 0);
    words[0] = std::uint32_t(text.size() + 1);
    std::memcpy(&words[1], text.c_str(), text.size());
    return words;
}

// A Wayland message from object: opcode, and its arguments' words.
std::string message(std::uint32_t object, std::uint32_t opcode, const std::vector<std::uint32_t>& words)
{
    std::vector<std::uint32_t> all{object, 0};
    all.insert(all.end(), words.begin(), words.end());
    all[1] = std::uint32_t(all.size() * 4) << 16 | opcode;
    return std::string(reinterpret_cast<const char*>(all.data()), all.size() * 4);
}

// A compositor's answer to the request for its globals: each a
// registry.global(name, interface, version), then the done of the sync
// that followed the request.
std::string globalsOf(const std::vector<std::string>& interfaces)
{
    std::string globals;
    std::uint32_t number = 1;
    for (const std::string& interface : interfaces) {
        std::vector<std::uint32_t> global{number++};
        const std::vector<std::uint32_t> name = waylandString(interface);
        global.insert(global.end(), name.begin(), name.end());
        global.push_back(1);
        globals += message(2, 0, global);
    }
    return globals + message(3, 0, {1});
}

// What a desktop compositor lists: a seat and what windows are made of.
std::string desktopGlobals()
{
    return globalsOf({"wl_compositor", "wl_shm", "xdg_wm_base", "wl_seat"});
}

// A compositor of the test's own on socket in dir, which answers each
// connection's first request with answer, then holds it open and silent
// until the test ends (or closes it, where closes).
pid_t scriptedCompositor(const std::string& dir, const std::string& answer, bool closes = false,
                         const std::string& socket = socketName, int closesAfterMs = 0)
{
    return serveSocket(
        dir,
        [answer, closes, closesAfterMs](int listening) {
            for (;;) {
                int client = accept(listening, nullptr, nullptr);
                char request[256];
                (void)!read(client, request, sizeof request);
                (void)!write(client, answer.data(), answer.size());
                if (closesAfterMs > 0)
                    poll(nullptr, 0, closesAfterMs);
                if (closes)
                    close(client);
            }
        },
        socket);
}

// A compositor with no seat (as weston's headless one): no key could ever
// start the fall, and SDL2 2.26 crashes on it inside SDL_Init. The program
// says so in one line of its own and ends with status 1, on every SDL,
// before SDL is started: where the compositor is named, by its name or by
// a path of its own, and where WAYLAND_DISPLAY is empty, which libwayland's
// users take for wayland-0. With DISPLAY set, the compositor is none of its
// business: SDL left to choose takes the X server, as when X is chosen.
struct Seatless {
    const char* name;
    const char* socket;   // the compositor's, in the test's folder
    const char* commands; // run before the program, in the test's folder
    std::vector<std::pair<std::string, std::string>> environment;
    bool refused;         // the seatless line, naming socket
    bool byPath;          // ... by its path in the test's folder
};

void PrintTo(const Seatless& c, std::ostream* out)
{
    *out << c.name;
}

const Seatless seatless[] = {
    {"Named", socketName, "", {{"WAYLAND_DISPLAY", socketName}, {"DISPLAY", ""}}, true, false},
    {"EmptyNameMeansWayland0", "wayland-0", "export WAYLAND_DISPLAY=", {{"DISPLAY", ""}}, true,
     false},
    // libwayland takes a path as it stands, not in XDG_RUNTIME_DIR.
    {"ByAbsolutePath", socketName,
     "mkdir runtime && export WAYLAND_DISPLAY=\"$PWD/zembrolt-test\" XDG_RUNTIME_DIR=\"$PWD/runtime\"",
     {{"DISPLAY", ""}}, true, true},
    {"XChosenWithDisplaySet", socketName, "",
     {{"WAYLAND_DISPLAY", socketName}, {"DISPLAY", ":3997"}, {"SDL_VIDEODRIVER", "x11"}}, false,
     false},
    {"NoneChosenWithDisplaySet", socketName, "",
     {{"WAYLAND_DISPLAY", socketName}, {"DISPLAY", ":3997"}}, false, false},
};

class WaylandWithoutASeat : public ::testing::TestWithParam<Seatless> {};

TEST_P(WaylandWithoutASeat, TheProgramSaysSoInOneLine)
{
    const Seatless& c = GetParam();
    TempDir dir = folderWithBitmaps();
    Served compositor(
        scriptedCompositor(dir, globalsOf({"wl_compositor", "wl_shm", "xdg_wm_base"}), false, c.socket));
    ASSERT_GT(compositor.pid, 0);
    writeScript(dir + "/start", std::string(c.commands) + "\nexec '" ZEMBROLT_PROGRAM "'");
    std::vector<std::pair<std::string, std::string>> environment = {
        {"XDG_RUNTIME_DIR", dir}, {"SDL_VIDEODRIVER", ""}, {"SDL_VIDEO_DRIVER", ""}};
    environment.insert(environment.end(), c.environment.begin(), c.environment.end());
    RunResult result = runProgram(dir + "/start", dir, environment, hangSeconds);
    EXPECT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.status, 1);
    const std::string line = std::string("zembrolt: cannot start SDL video: the Wayland "
                                         "compositor ") +
                             (c.byPath ? dir + "/" : std::string()) + c.socket +
                             " offers no seat, so no key could start the fall; run it on a "
                             "desktop, or choose another display\n";
    if (c.refused)
        EXPECT_EQ(result.errors, line);
    else
        EXPECT_EQ(result.errors.find("offers no seat"), std::string::npos) << result.errors;
}

INSTANTIATE_TEST_SUITE_P(Cases, WaylandWithoutASeat, ::testing::ValuesIn(seatless),
                         [](const ::testing::TestParamInfo<Seatless>& info) {
                             return std::string(info.param.name);
                         });


// A compositor's socket that takes the connection and never answers (a
// stopped compositor, a stuck forwarder): whether it has a seat cannot be
// told, so it is not called seatless; the silent display's watch ends the
// program instead, or SDL fails on it, each with a line of its own.
TEST(WaylandSilentCompositor, IsNotCalledSeatless)
{
    TempDir dir = folderWithBitmaps();
    const std::string path = dir + "/" + socketName;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size());
    int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listening, 16), 0);
    RunResult result = runOnSocket(dir);
    close(listening);
    EXPECT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors.rfind("zembrolt: cannot start SDL video: ", 0), 0u) << result.errors;
    EXPECT_EQ(result.errors.find("offers no seat"), std::string::npos) << result.errors;
}


// A compositor without what a desktop window is made of: a kiosk's
// fullscreen shell (weston's, on which SDL2 crashed at once), or one that
// lacks the shared memory or the surfaces that SDL draws with. The program
// refuses each before SDL starts, in one line, on every SDL.
struct WithoutWindows {
    const char* name;
    std::vector<std::string> globals;
};

void PrintTo(const WithoutWindows& c, std::ostream* out)
{
    *out << c.name;
}

const WithoutWindows withoutWindows[] = {
    {"FullscreenShell", {"wl_compositor", "wl_shm", "wl_seat", "zwp_fullscreen_shell_v1"}},
    {"NoSharedMemory", {"wl_compositor", "xdg_wm_base", "wl_seat"}},
    {"NoCompositor", {"wl_shm", "xdg_wm_base", "wl_seat"}},
};

class WaylandWithoutDesktopWindows : public ::testing::TestWithParam<WithoutWindows> {};

TEST_P(WaylandWithoutDesktopWindows, IsRefusedInOneLine)
{
    TempDir dir = folderWithBitmaps();
    Served compositor(scriptedCompositor(dir, globalsOf(GetParam().globals)));
    ASSERT_GT(compositor.pid, 0);
    expectTheLine(runOnSocket(dir),
                  std::string("zembrolt: cannot start SDL video: the Wayland compositor ") +
                      socketName +
                      " offers no desktop windows (no xdg-shell, as with a kiosk's "
                      "fullscreen shell); run it on a desktop, or choose another display\n");
}

INSTANTIATE_TEST_SUITE_P(NotADesktop, WaylandWithoutDesktopWindows, ::testing::ValuesIn(withoutWindows),
                         [](const ::testing::TestParamInfo<WithoutWindows>& info) {
                             return std::string(info.param.name);
                         });

// On a socket that takes the connection and closes it, or speaks another
// protocol, SDL2 crashed in its start-up: refused in one line too. So is
// one that sends a global whose interface runs past the end of its message,
// and closes: the name is not read past the message.
TEST(WaylandNotADesktop, ASocketThatSpeaksNoWaylandIsRefusedInOneLine)
{
    const std::string line = std::string("zembrolt: cannot start SDL video: WAYLAND_DISPLAY names ") +
                             socketName +
                             ", which does not answer as a Wayland compositor (it closed the "
                             "connection, or answered in another protocol); check "
                             "WAYLAND_DISPLAY, or choose another display\n";
    // A global of 16 bytes whose interface would be "xdg_wm_base" and its
    // NUL, 12 bytes that the message does not hold.
    const std::string pastItsMessage = message(2, 0, {1, 12});
    const std::pair<const char*, std::string> answers[] = {
        {"closes", ""},
        {"answers in HTTP", "HTTP/1.0 400 Bad Request\r\n\r\n"},
        {"sends a global past its message", pastItsMessage},
    };
    for (const auto& [what, answer] : answers) {
        SCOPED_TRACE(what);
        TempDir dir = folderWithBitmaps();
        Served server(scriptedCompositor(dir, answer, true));
        ASSERT_GT(server.pid, 0);
        expectTheLine(runOnSocket(dir), line);
    }
}

// A compositor that answers the request with a protocol error
// (wl_display.error), and closes, as compositors do: it speaks Wayland, so
// it is not called another protocol; the program's watch on it, which
// stands from here until the window is open, names the lost compositor.
// The close comes a moment after the error: the program waits for it, on
// every SDL, rather than let an SDL that fails fast (classic SDL, which
// has no Wayland driver) give another line first.
TEST(WaylandNotADesktop, AProtocolErrorIsStillWayland)
{
    TempDir dir = folderWithBitmaps();
    const std::vector<std::uint32_t> text = waylandString("invalid object 2");
    std::vector<std::uint32_t> error{2, 0};
    error.insert(error.end(), text.begin(), text.end());
    Served server(scriptedCompositor(dir, message(1, 0, error), true, socketName, 300));
    ASSERT_GT(server.pid, 0);
    expectTheLine(runOnSocket(dir), std::string("zembrolt: lost the connection to the Wayland "
                                                "compositor ") +
                                        socketName + "\n");
}

// Wayland asked for, with DISPLAY set too (as GNOME sets both), and the
// compositor silent: the line names the compositor, not the X server,
// which was never asked.
TEST(WaylandSilentCompositor, AskedForWithDisplaySetIsTheOneNamed)
{
    if (!onSdl12Compat())
        GTEST_SKIP() << "classic SDL 1.2 has no Wayland driver";
    TempDir dir = folderWithBitmaps();
    Served server(serveSocket(dir, [](int) {
        for (;;)
            pause();
    }));
    ASSERT_GT(server.pid, 0);
    const double started = monotonicSeconds();
    RunResult result = runProgram(ZEMBROLT_PROGRAM, dir,
                                  {{"WAYLAND_DISPLAY", socketName},
                                   {"XDG_RUNTIME_DIR", dir},
                                   {"DISPLAY", ":3997"},
                                   {"SDL_VIDEODRIVER", "wayland"},
                                   {"SDL_VIDEO_DRIVER", ""}},
                                  hangSeconds);
    const double ran = monotonicSeconds() - started;
    EXPECT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.status, 1);
    // The figure is the time it waited: at least the watch's 10 s, and no
    // more than the run took.
    std::smatch parts;
    const std::regex line(std::string("zembrolt: cannot start SDL video: the Wayland compositor ") +
                          socketName +
                          " does not answer \\(nothing came back for ([0-9]+) s\\); check that "
                          "it runs, or choose another display\n");
    ASSERT_TRUE(std::regex_match(result.errors, parts, line)) << result.errors;
    const int waited = std::stoi(parts[1]);
    EXPECT_GE(waited, 10);
    EXPECT_LE(waited, int(ran) + 1);
}

// Classic SDL 1.2 has no Wayland driver: on a Wayland desktop with no X
// server beside it (no Xwayland), it is told so, not "no display". A
// compositor of the test's own answers as a desktop's does.
TEST(WaylandClassicSdl, WithoutXwaylandIsToldSo)
{
    if (onSdl12Compat())
        GTEST_SKIP() << "sdl12-compat has a Wayland driver";
    TempDir dir = folderWithBitmaps();
    Served server(scriptedCompositor(dir, desktopGlobals()));
    ASSERT_GT(server.pid, 0);
    RunResult result = runOnSocket(dir);
    expectTheLine(result, std::string("zembrolt: cannot start SDL video: no display was found: "
                                      "classic SDL 1.2 has no Wayland driver, and the Wayland "
                                      "compositor ") +
                              socketName +
                              " has no X server beside it (DISPLAY is unset); start Xwayland, "
                              "or run it with sdl12-compat\n");
}

// The same where classic SDL's SDL_Init itself fails, as where no other
// driver of its starts (Debian's falls back to its terminal drivers, so the
// program built against SDL's seam stands in for that SDL).
TEST(WaylandClassicSdl, WhoseSdlInitFailsIsToldSo)
{
    if (onSdl12Compat())
        GTEST_SKIP() << "sdl12-compat has a Wayland driver";
    TempDir dir = folderWithBitmaps();
    writeFile(dir + "/script", "fail SDL_Init\n");
    Served server(scriptedCompositor(dir, desktopGlobals()));
    ASSERT_GT(server.pid, 0);
    RunResult result = runProgram(ZEMBROLT_SCRIPTED, dir,
                                  {{"WAYLAND_DISPLAY", socketName},
                                   {"XDG_RUNTIME_DIR", dir},
                                   {"DISPLAY", ""},
                                   {"SDL_VIDEODRIVER", ""},
                                   {"SDL_VIDEO_DRIVER", ""},
                                   {"ZEMBROLT_SCRIPT", dir + "/script"},
                                   {"ZEMBROLT_TRACE", dir + "/trace"}},
                                  hangSeconds);
    EXPECT_NE(readFile(dir + "/trace").find("failed SDL_Init\n"), std::string::npos)
        << "SDL_Init was not made to fail";
    expectTheLine(result, std::string("zembrolt: cannot start SDL video: no display was found: "
                                      "classic SDL 1.2 has no Wayland driver, and the Wayland "
                                      "compositor ") +
                              socketName +
                              " has no X server beside it (DISPLAY is unset); start Xwayland, "
                              "or run it with sdl12-compat\n");
}

// A compositor's socket that this user may not open (another user's
// session): named as such, not as no display at all.
TEST(WaylandNotADesktop, ASocketThisUserMayNotOpenIsNamedSo)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can run the program as another user here";
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    Served server(serveSocket(dir, [](int) {
        for (;;)
            pause();
    }));
    ASSERT_GT(server.pid, 0);
    ASSERT_EQ(chmod((dir + "/" + socketName).c_str(), 0), 0);
    writeScript(dir + "/start", "exec setpriv --reuid=65534 --regid=65534 --clear-groups '" +
                                    std::string(ZEMBROLT_PROGRAM) + "'");
    ASSERT_EQ(chmod((dir + "/start").c_str(), 0755), 0);
    RunResult result = runProgram(dir + "/start", dir,
                                  {{"WAYLAND_DISPLAY", socketName},
                                   {"XDG_RUNTIME_DIR", dir},
                                   {"DISPLAY", ""},
                                   {"SDL_VIDEODRIVER", ""},
                                   {"SDL_VIDEO_DRIVER", ""}},
                                  hangSeconds);
    expectTheLine(result, std::string("zembrolt: cannot start SDL video: this user may not "
                                      "connect to the Wayland compositor ") +
                              socketName +
                              " (Permission denied); run it as the desktop's user, or choose "
                              "another display\n");
}

// The compositor gone while SDL makes the window (SDL2 spun for good in
// wl_display_dispatch, or crashed in libdecor): the connection that the
// program asked its globals on is watched until the window is open, and
// its end ends the program with one line. Here a compositor of the test's
// own answers the program's question, takes SDL's connection and answers
// nothing on it, and then goes: the program's connection first.
TEST(WaylandCompositorLost, WhileSdlMakesTheWindowEndsItWithOneLine)
{
    if (!onSdl12Compat())
        GTEST_SKIP() << "classic SDL 1.2 has no Wayland driver";
    TempDir dir = folderWithBitmaps();
    Served server(serveSocket(dir, [](int listening) {
        int asked = accept(listening, nullptr, nullptr);
        char request[256];
        (void)!read(asked, request, sizeof request);
        const std::string globals = desktopGlobals();
        (void)!write(asked, globals.data(), globals.size());
        int sdl = accept(listening, nullptr, nullptr);
        close(asked);
        // SDL's connection stays, silent, until the test ends.
        for (;;)
            pause();
        (void)sdl;
    }));
    ASSERT_GT(server.pid, 0);
    RunResult result = runOnSocket(dir);
    expectTheLine(result, std::string("zembrolt: lost the connection to the Wayland compositor ") +
                              socketName + "\n");
}


// Too few file descriptors for a window (ulimit -n): one line that names
// the limit. Below 7 the program refuses before SDL starts (SDL2 fell
// back to a driver that shows nothing); at 8, libwayland reports the
// descriptor it could not make for the buffers' pool, which SDL2 went on
// past with a window that showed nothing, and that report ends it.
TEST_F(WaylandInWeston, TooFewFileDescriptorsEndItWithOneLine)
{
    for (const char* limit : {"-n 5", "-n 6", "-Sn 6", "-n 8"}) {
        SCOPED_TRACE(limit);
        // Whatever this process was given besides the standard streams
        // (CTest's descriptors) is closed first: the limit counts them.
        writeScript(dir + "/limited", std::string("exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-\nulimit ") +
                                          limit + "\nexec '" ZEMBROLT_PROGRAM "'");
        RunResult result = runProgram(dir + "/limited", dir,
                                      {{"WAYLAND_DISPLAY", socketName},
                                       {"XDG_RUNTIME_DIR", dir},
                                       {"DISPLAY", ""},
                                       {"SDL_VIDEODRIVER", ""},
                                       {"SDL_VIDEO_DRIVER", ""},
                                       {"LIBDECOR_PLUGIN_DIR", dir + "/decorations"}},
                                      hangSeconds);
        const std::string number = std::string(limit).substr(std::string(limit).find(' ') + 1);
        expectTheLine(result, "zembrolt: cannot start SDL video: this process may have only " +
                                  number +
                                  " files open (ulimit -n), too few for a window on the Wayland "
                                  "compositor " +
                                  socketName + "; raise the limit\n");
    }
}

// weston killed while the program runs through its Xwayland: weston's
// window manager goes first and takes the window, in its frame, with it,
// and Xwayland ends a moment later. The compositor went, not another
// program: the line is the lost X server's, on every SDL.
TEST(WaylandXwaylandOfWeston, KilledEndsItWithTheLostServersLine)
{
    if (!onPath("Xwayland")) {
        if (std::getenv("CI"))
            FAIL() << "Xwayland is needed in CI";
        GTEST_SKIP() << "Xwayland is not installed (apt-get install xwayland)";
    }
    XServer server;
    ASSERT_NE(server.display, nullptr) << "cannot start Xvfb";
    TempDir dir = folderWithBitmaps();
    writeScript(dir + "/compositor",
                std::string("exec weston --backend=x11-backend.so --xwayland --socket=") +
                    socketName + " --width=640 --height=480 --idle-time=0 >weston.log 2>&1");
    Child compositor = startProgram(dir + "/compositor", dir,
                                    {{"DISPLAY", server.name},
                                     {"XDG_RUNTIME_DIR", dir},
                                     {"WAYLAND_DISPLAY", ""}});
    // Xwayland's display, as weston names it once it listens there.
    std::smatch found;
    const std::regex listening("listening on display (:[0-9]+)", std::regex::icase);
    std::string log;
    const double until = monotonicSeconds() + hangSeconds;
    while (!std::regex_search(log = readFile(dir + "/weston.log"), found, listening) &&
           isRunning(compositor) && monotonicSeconds() < until)
        sleepSeconds(0.05);
    if (!std::regex_search(log, found, listening)) {
        finishProgram(compositor, 0);
        if (std::getenv("CI"))
            FAIL() << "weston did not start Xwayland: " << log;
        GTEST_SKIP() << "weston cannot start Xwayland here: " << log;
    }
    const std::string xwayland = found[1];
    Child program = startProgram(ZEMBROLT_PROGRAM, dir,
                                 {{"DISPLAY", xwayland},
                                  {"WAYLAND_DISPLAY", ""},
                                  {"XDG_RUNTIME_DIR", dir},
                                  {"SDL_VIDEODRIVER", ""},
                                  {"SDL_VIDEO_DRIVER", ""}});
    // Its loop running: the window is open, and watched.
    ASSERT_TRUE(waitForCpu(program, ranOnSeconds, hangSeconds)) << finishProgram(program, 0).errors;
    // weston alone: Xwayland is left to see it go.
    kill(compositor.pid, SIGKILL);
    RunResult result = finishProgram(program, hangSeconds);
    finishProgram(compositor, 0);
    expectTheLine(result, "zembrolt: lost the connection to the X server " + xwayland + "\n");
}

// WAYLAND_SOCKET hands the program a descriptor that libwayland takes as
// it stands for its connection to the compositor. SDL2 crashed on a file,
// a pipe and a socket whose other end had closed, and a descriptor that is
// not open, or no number at all, was called no display. Each is named in
// one line, on every SDL, before SDL starts.
TEST(WaylandHandedOverSocket, NoConnectionIsNamedInOneLine)
{
    // Held by the test, not inherited: the ends that keep a pipe open.
    int pipeEnds[2], pair[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    close(pair[1]);
    const int unconnected = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int file = open(ZEMBROLT_DATA_DIR "/bg.bmp", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(unconnected, 0);
    ASSERT_GE(file, 0);
    int closedNumber = 99;
    while (fcntl(closedNumber, F_GETFD) != -1)
        ++closedNumber;
    struct Case {
        const char* name;
        int descriptor;  // handed to the program as it is, or -1
        std::string value;
        std::string why;
    };
    const Case cases[] = {
        {"a regular file", file, "", ", which is a regular file, not a socket"},
        {"a pipe", pipeEnds[0], "", ", which is a pipe, not a socket"},
        {"a socket whose other end has closed", pair[0], "", ", a socket whose other end has closed"},
        {"an unconnected socket", unconnected, "", ", a socket that is connected to nothing"},
        {"not open", -1, std::to_string(closedNumber),
         "WAYLAND_SOCKET names descriptor " + std::to_string(closedNumber) + ", which is not open"},
        {"no number", -1, "wayland-0", "WAYLAND_SOCKET is \"wayland-0\", which is no descriptor number"},
    };
    TempDir dir = folderWithBitmaps();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy without close-on-exec, which the program inherits.
        const int handed = c.descriptor >= 0 ? fcntl(c.descriptor, F_DUPFD, closedNumber + 1) : -1;
        const std::string value = handed >= 0 ? std::to_string(handed) : c.value;
        const std::string why =
            handed >= 0 ? "WAYLAND_SOCKET names descriptor " + value + c.why : c.why;
        RunResult result = runProgram(ZEMBROLT_PROGRAM, dir,
                                      {{"WAYLAND_SOCKET", value},
                                       {"WAYLAND_DISPLAY", ""},
                                       {"XDG_RUNTIME_DIR", dir},
                                       {"DISPLAY", ""},
                                       {"SDL_VIDEODRIVER", ""},
                                       {"SDL_VIDEO_DRIVER", ""}},
                                      hangSeconds);
        if (handed >= 0)
            close(handed);
        expectTheLine(result, "zembrolt: cannot start SDL video: " + why +
                                  "; check WAYLAND_SOCKET, or choose another display\n");
    }
    for (int fd : {pipeEnds[0], pipeEnds[1], pair[0], unconnected, file})
        close(fd);
}


// sway, headless, with the program as its Wayland client and Space typed
// by wtype, whose virtual keyboard is the session's first: SDL2 2.26
// crashed in its keymap handling (in libxkbcommon, from SDL_PollEvent) in
// most fresh sessions, with no word. Whatever SDL does, the program either
// runs on, to end on two SIGTERMs with status 0, or ends by the crash
// with one line that says what crashed. A few fresh sessions, since SDL
// crashes in most but not all. sway refuses to run as root: as root, the
// session is nobody's.
TEST(WaylandInSway, SpaceFromWtypeRunsOnOrEndsWithOneLine)
{
    if (!onSdl12Compat())
        GTEST_SKIP() << "classic SDL 1.2 has no Wayland driver";
    if (!onPath("sway") || !onPath("wtype")) {
        if (std::getenv("CI"))
            FAIL() << "sway and wtype are needed in CI";
        GTEST_SKIP() << "sway or wtype is not installed (apt-get install sway wtype)";
    }
    const std::string asUser =
        geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    for (int session = 0; session < 3; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        TempDir dir = folderWithBitmaps();
        if (geteuid() == 0) {
            for (const char* file : {"", "/bg.bmp", "/pleft.bmp"})
                ASSERT_EQ(chown((dir + file).c_str(), 65534, 65534), 0);
        }
        writeFile(dir + "/config", "xwayland disable\n");
        writeScript(dir + "/sway", "exec " + asUser + "sway -c config >sway.log 2>&1");
        Child sway = startProgram(dir + "/sway", dir,
                                  {{"XDG_RUNTIME_DIR", dir},
                                   {"WLR_BACKENDS", "headless"},
                                   {"WLR_RENDERER", "pixman"},
                                   {"WLR_LIBINPUT_NO_DEVICES", "1"},
                                   {"WAYLAND_DISPLAY", ""},
                                   {"DISPLAY", ""}});
        std::string socket;
        const double until = monotonicSeconds() + hangSeconds;
        while (socket.empty() && isRunning(sway) && monotonicSeconds() < until) {
            glob_t found {};
            if (glob((dir + "/wayland-[0-9]").c_str(), 0, nullptr, &found) == 0 && found.gl_pathc > 0)
                socket = std::string(found.gl_pathv[0]).substr(dir.path().size() + 1);
            globfree(&found);
            sleepSeconds(0.05);
        }
        if (socket.empty()) {
            const std::string log = readFile(dir + "/sway.log");
            finishProgram(sway, 0);
            if (std::getenv("CI"))
                FAIL() << "sway did not start: " << log;
            GTEST_SKIP() << "sway cannot start on this machine: " << log;
        }
        // A sanitizer's runtime would report the crash itself.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::vector<std::pair<std::string, std::string>> environment = {
            {"XDG_RUNTIME_DIR", dir},
            {"WAYLAND_DISPLAY", socket},
            {"DISPLAY", ""},
            {"SDL_VIDEODRIVER", ""},
            {"SDL_VIDEO_DRIVER", ""},
            {"ASAN_OPTIONS", (asan && *asan ? std::string(asan) + ":" : "") + "handle_segv=0"},
            {"UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1:handle_segv=0"}};
        // As root, the user runs copies of the program and of the SDL it is
        // to load, in the session's folder: the build's own may lie where
        // that user cannot reach them (a checkout under /root), and the
        // loader would then take the system's SDL without a word. The
        // folder is that user's home too: root's is not theirs to write
        // (Mesa says so when it cannot make its shader cache there).
        const std::string copies =
            geteuid() != 0 ? ""
                           : "mkdir lib && for d in $(echo \"$LD_LIBRARY_PATH\" | tr ':' ' ');"
                             " do cp -L \"$d\"/*.so* lib/ 2>/dev/null; done; cp '" ZEMBROLT_PROGRAM
                             "' zembrolt && chown -R 65534:65534 lib zembrolt &&"
                             " export LD_LIBRARY_PATH=\"$PWD/lib\" HOME=\"$PWD\" || exit 1\n";
        const std::string run = geteuid() != 0 ? "'" ZEMBROLT_PROGRAM "'" : "./zembrolt";
        writeScript(dir + "/start", "ulimit -c 0\n" + copies + "exec " + asUser + run);
        Child program = startProgram(dir + "/start", dir, environment);
        // Its loop running: the window is open.
        ASSERT_TRUE(waitForCpu(program, ranOnSeconds, hangSeconds))
            << finishProgram(program, 0).errors;
        writeScript(dir + "/type", "exec " + asUser + "wtype -P space -s 300 -p space");
        RunResult typed = runProgram(dir + "/type", dir, environment, hangSeconds);
        EXPECT_EQ(typed.status, 0) << typed.errors;
        if (waitForCpu(program, 1.0, hangSeconds)) {
            for (int signal : {SIGTERM, SIGTERM}) {
                kill(program.pid, signal);
                waitForDelivery(program, signal, hangSeconds);
                waitForCpu(program, ranOnSeconds, hangSeconds);
            }
            RunResult result = finishProgram(program, hangSeconds);
            EXPECT_TRUE(result.exited) << "signal " << result.signal;
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(ownLines(result.errors), "");
        } else {
            RunResult result = finishProgram(program, hangSeconds);
            EXPECT_FALSE(result.exited) << "exited with status " << result.status << ": "
                                        << result.errors;
            const std::regex line("zembrolt: crashed inside SDL_PollEvent, in [^ ]+: SIG[A-Z]+ "
                                  "\\([a-z ]+ at 0x[0-9a-f]+\\)\n");
            EXPECT_TRUE(std::regex_match(ownLines(result.errors), line)) << result.errors;
            EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1)
                << result.errors;
        }
        finishProgram(sway, 0);
    }
}

// How sdl12-compat presents a Wayland window. With no render node, OpenGL
// is drawn by the CPU, and on SDL2 the program chooses its software
// renderer: the frames must be the same, pixel for pixel, as OpenGL's, and
// the choice is made there only, and never over the user's.
class WaylandPresentationInWeston : public WaylandInWeston {
protected:
    // The program, or the scripted one, as start() runs it, with more
    // variables set.
    Child startWith(const char* binary,
                    const std::vector<std::pair<std::string, std::string>>& more)
    {
        std::vector<std::pair<std::string, std::string>> environment = {
            {"WAYLAND_DISPLAY", socketName},
            {"XDG_RUNTIME_DIR", dir},
            {"DISPLAY", ""},
            {"SDL_VIDEODRIVER", ""},
            {"SDL_VIDEO_DRIVER", ""},
            {"SDL_RENDER_DRIVER", ""},
            {"SDL_FRAMEBUFFER_ACCELERATION", ""},
            {"LIBDECOR_PLUGIN_DIR", dir + "/decorations"}};
        environment.insert(environment.end(), more.begin(), more.end());
        return startProgram(binary, dir, environment);
    }

    static bool hasARenderNode()
    {
        glob_t found{};
        bool usable = false;
        if (glob("/dev/dri/renderD*", 0, nullptr, &found) == 0)
            for (size_t i = 0; i < found.gl_pathc; ++i)
                usable = usable || access(found.gl_pathv[i], R_OK | W_OK) == 0;
        globfree(&found);
        return usable;
    }
};

TEST_F(WaylandPresentationInWeston, TheSoftwareRendererShowsTheFramesOpenGlShows)
{
    struct Shown {
        Picture first, landed;
    };
    auto framesWith = [&](const std::vector<std::pair<std::string, std::string>>& more) {
        Shown shown;
        program = startWith(ZEMBROLT_PROGRAM, more);
        if (!findFirstFrame()) {
            ADD_FAILURE() << "the first frame never showed: " << finishProgram(program, 0).errors;
            return shown;
        }
        shown.first = captureFrame();
        KeyCode space = XKeysymToKeycode(server.display, XK_space);
        XTestFakeKeyEvent(server.display, space, True, 0);
        XFlush(server.display);
        EXPECT_EQ(waitForPicture(composeFrame(background, sprite, 289, 341)), 0)
            << "the landed frame";
        XTestFakeKeyEvent(server.display, space, False, 0);
        XFlush(server.display);
        shown.landed = captureFrame();
        end(Ending::sigterm);
        RunResult result = finishProgram(program, hangSeconds);
        EXPECT_TRUE(result.exited && result.status == 0) << result.errors;
        return shown;
    };
    // The program's choice here, and OpenGL, as the user may choose it.
    const Shown chosen = framesWith({});
    const Shown opengl = framesWith({{"SDL_RENDER_DRIVER", "opengl"}});
    if (HasFailure())
        return;
    auto differing = [](const Picture& a, const Picture& b) {
        int count = 0;
        for (int y = 0; y < WindowModel::height; ++y)
            for (int x = 0; x < WindowModel::width; ++x)
                count += !(a.at(x, y) == b.at(x, y));
        return count;
    };
    EXPECT_EQ(differing(chosen.first, opengl.first), 0) << "pixels of the first frame";
    EXPECT_EQ(differing(chosen.landed, opengl.landed), 0) << "pixels of the landed frame";
}

// The presentation that the scripted SDL sees as the mode is set: SDL2's
// software renderer alone where OpenGL would be drawn by the CPU (SDL2
// would fall back to OpenGL for a window framebuffer without it), nothing
// on SDL 3 or with a render node, and the user's choice as it stands.
TEST_F(WaylandPresentationInWeston, SoftwareOnSdl2WithoutARenderNodeUnlessTheUserChose)
{
    const bool chosen = sdlStack().find(" on SDL3 ") == std::string::npos && !hasARenderNode();
    const std::pair<std::vector<std::pair<std::string, std::string>>, std::string> cases[] = {
        {{}, chosen ? "SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=unset" : ""},
        {{{"SDL_FRAMEBUFFER_ACCELERATION", "1"}},
         "SDL_RENDER_DRIVER=unset SDL_FRAMEBUFFER_ACCELERATION=1"},
        {{{"SDL_RENDER_DRIVER", "opengl"}},
         "SDL_RENDER_DRIVER=opengl SDL_FRAMEBUFFER_ACCELERATION=unset"},
    };
    writeFile(dir + "/script", "quit 0\nquit 1\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second.empty() ? "none" : c.second);
        std::vector<std::pair<std::string, std::string>> more = c.first;
        more.insert(more.end(), {{"ZEMBROLT_SCRIPT", dir + "/script"},
                                 {"ZEMBROLT_TRACE", dir + "/trace"}});
        program = startWith(ZEMBROLT_SCRIPTED, more);
        RunResult result = finishProgram(program, hangSeconds);
        EXPECT_TRUE(result.exited && result.status == 0) << result.errors;
        const std::string trace = readFile(dir + "/trace");
        ASSERT_NE(trace.find("SDL_SetVideoMode "), std::string::npos) << trace;
        std::string presentation;
        const size_t at = trace.find("\npresentation ");
        if (at != std::string::npos)
            presentation = trace.substr(at + 14, trace.find('\n', at + 1) - at - 14);
        EXPECT_EQ(presentation, c.second);
    }
}

}
