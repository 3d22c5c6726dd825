// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_TESTS_X_SCREEN_H
#define ZEMBROLT_TESTS_X_SCREEN_H

// What the window tests share: an Xvfb of their own, the bitmaps decoded as
// SDL reads them, the frames the program should show, and pictures read
// off the screen.

#include "Run.h"
#include "WindowModel.h"

#include <functional>
#include <ostream>
#include <string>

#include <sys/types.h>

// Xlib's, declared here so that its macros stay out of the files that
// include this one before GoogleTest.
typedef struct _XDisplay Display;

// X errors are recorded, never fatal: Xlib's default handler would exit the
// test process on the first one, and sdl12-compat may replace its window
// while it starts, so a call on a window just found can fail with
// BadWindow. Callers look at the count and find the window again.
extern int xErrors;

// CPU time of the program's loop after a quit request reached it: many
// frames, each of which drains the queue.
const double ranOnSeconds = 0.2;
// Bounds for waits on the program or the server: only a hang takes this
// long, however busy the machine is (a program at a low priority beside
// busy processes may get a few per cent of a core).
const double hangSeconds = 300;

// Whether the program, or the display server that draws for it, still
// works, look by look: false once the program has ended, both have slept
// for asleepSeconds with no CPU time gained (a process starved beside busy
// ones is runnable, not asleep), or patientSeconds have passed, which only
// a hang reaches. For waits on what a window shows, however slow the
// machine.
const double patientSeconds = 1200;
class Working {
public:
    Working(const Child& program, int server, double asleepSeconds = 30);
    bool operator()();

private:
    Child program;
    int server;
    double asleepSeconds, until;
    FreezeWatch programWatch, serverWatch;
};

// Waits until ready() holds, while working() does; gives ready() then.
bool waitWhile(Working working, const std::function<bool()>& ready);

// A quit request to a program in a window: the window's close (a window
// manager's close request under X, the title bar's close button under
// weston), SIGTERM or SIGINT.
enum class Ending { close, sigterm, sigint };

// One run of a window test: Space held or not, and the quit requests.
struct Scenario {
    const char* name;
    bool pressSpace;  // hold Space and wait for the landing first
    Ending first;     // the first quit request
    Ending second;    // when the first came before the landing: the next one
};

inline void PrintTo(const Scenario& run, std::ostream* out)
{
    *out << run.name;
}

// Whether the loaded SDL 1.2 is sdl12-compat, not classic SDL.
bool onSdl12Compat();

// An Xvfb of its own for each test, 1024 x 768 at 24 bits (or the depth
// given), on the display number it picks, with the test's connection to it
// open. With an authority file, it takes only the clients that hold its
// cookie (the test's own connection takes it from XAUTHORITY).
class XServer {
public:
    explicit XServer(int depth = 24, const std::string& authority = "");
    ~XServer();
    // Kills the server under its clients, as an X crash or a logout does.
    // The test's own connection goes first, so that it sees no I/O error.
    void kill();
    // The server's process, for the waits that watch it.
    pid_t process() const { return pid; }

    Display* display = nullptr;
    std::string name;

private:
    pid_t pid = -1;
};

// Decodes a bitmap file as SDL reads it.
Picture loadBitmap(const std::string& file);

// The window as it should look: the background with the sprite on it at
// (x, y), its key-coloured pixels transparent.
WindowModel composeFrame(const Picture& background, const Picture& sprite, int x, int y);

// Waits until capture shows expected, and gives how many of its pixels
// differ (0 once it does, -1 where nothing could be captured). Gives up at
// once where the window shows a frame that is none of the fall's: once at
// least half of it shows the background, each capture must be the
// background with the sprite, keyed, somewhere on the fall's path, and two
// captures in a row that are not end the wait (one may be caught halfway
// through a flip). A wrong colour key or a misdrawn sprite fails in a
// moment, not at the end of timeoutSeconds.
int waitForFrame(const std::function<Picture()>& capture, const WindowModel& expected,
                 const Picture& background, const Picture& sprite, double timeoutSeconds);
// The same, for as long as goOn() says.
int waitForFrame(const std::function<Picture()>& capture, const WindowModel& expected,
                 const Picture& background, const Picture& sprite,
                 const std::function<bool()>& goOn);

// A window's name, or its icon's name, as the program set it.
std::string windowName(Display* display, unsigned long window, bool icon);

// The program's top-level window: a viewable child of the root (there is no
// window manager) named "Zembrolt"; 0 when none shows within the time.
unsigned long findWindow(Display* display, double timeoutSeconds);

// What the X server shows of the program's window, read off the screen; an
// empty picture when the window is gone.
Picture capture(Display* display, unsigned long window);

// The screen's pixels in the rectangle at (x, y) of the root window; an
// empty picture where it cannot be read.
Picture captureScreen(Display* display, int x, int y, int width, int height);

#endif
