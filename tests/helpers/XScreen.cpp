// SPDX-License-Identifier: MIT
#include "XScreen.h"

#include "Run.h"
#include "display/SdlImplementation.h"

#include <SDL.h>
#include <algorithm>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

int xErrors = 0;

namespace {

int recordXError(Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

}

bool onSdl12Compat()
{
    return loadedSdl12Compat();
}

XServer::XServer(int depth, const std::string& authority)
{
    const std::string screen = "1024x768x" + std::to_string(depth);
    XSetErrorHandler(recordXError);
    int ready[2];
    if (pipe(ready) != 0)
        return;
    pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
        becomeDisposableChild(parent);
        dup2(ready[1], 3);
        int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        dup2(devNull, 2);
        if (authority.empty())
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen",
                   "0", screen.c_str(), static_cast<char*>(nullptr));
        else
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen",
                   "0", screen.c_str(), "-auth", authority.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid > 0)
        adoptChild(pid);
    close(ready[1]);
    std::string number;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ready[0]);
    if (number.empty())
        return;
    name = ":" + number;
    // It takes connections once it has written its number: the bound is
    // for a server that fails, never reached by a slow one.
    double until = monotonicSeconds() + 300;
    for (; !display && monotonicSeconds() < until; sleepSeconds(0.05))
        display = XOpenDisplay(name.c_str());
}

namespace {

// The display number of a server that has gone stays taken until the test
// process ends. Xvfb takes the lowest number whose server is not running,
// so a server that another test starts meanwhile would get it, and a
// program still to connect to the old server would reach the new one (and
// run on there, or crash in Mesa when that one went in turn). Bound and
// not listening, the name refuses connections; Xvfb passes over it. False
// where another server has taken the name already.
bool keepNameTaken(const std::string& name)
{
    static std::vector<int> held;
    const std::string path = "/tmp/.X11-unix/X" + name.substr(1);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() + 1 >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path + 1, path.c_str(), path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address),
                        socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size())) == 0) {
        held.push_back(fd);
        return true;
    }
    if (fd >= 0)
        close(fd);
    return false;
}

}

void XServer::kill()
{
    if (display)
        XCloseDisplay(display);
    display = nullptr;
    if (pid > 0) {
        killChildGroup(pid);
        waitpid(pid, nullptr, 0);
        // A killed Xvfb leaves its socket and lock file, which would stay in
        // /tmp for good: taken for a server of another X user, until none is
        // left. Where the name is held here, no other server has it.
        if (!name.empty() && keepNameTaken(name)) {
            unlink(("/tmp/.X11-unix/X" + name.substr(1)).c_str());
            unlink(("/tmp/.X" + name.substr(1) + "-lock").c_str());
        }
    }
    pid = -1;
}

XServer::~XServer()
{
    kill();
}

Picture loadBitmap(const std::string& file)
{
    Picture image;
    SDL_Surface* loaded = SDL_LoadBMP(file.c_str());
    if (!loaded)
        return image;
    SDL_PixelFormat format{};
    format.BitsPerPixel = 32;
    format.BytesPerPixel = 4;
    format.Rmask = 0xff0000;
    format.Gmask = 0x00ff00;
    format.Bmask = 0x0000ff;
    format.Rshift = 16;
    format.Gshift = 8;
    format.alpha = 255;
    SDL_Surface* plain = SDL_ConvertSurface(loaded, &format, SDL_SWSURFACE);
    SDL_FreeSurface(loaded);
    if (!plain)
        return image;
    const Uint32* pixels = static_cast<const Uint32*>(plain->pixels);
    int stride = plain->pitch / 4;
    image = Picture(plain->w, plain->h, [&](int x, int y) {
        Uint32 p = pixels[size_t(y) * size_t(stride) + size_t(x)];
        return Rgb{int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
    });
    SDL_FreeSurface(plain);
    return image;
}

WindowModel composeFrame(const Picture& background, const Picture& sprite, int x, int y)
{
    WindowModel frame;
    frame.blit(background, 0, 0, false);
    frame.blit(sprite, x, y, true);
    return frame;
}

namespace {

enum class Shown { notYet, fallFrame, wrong };

// Whether shown is a frame of the fall: the background, and the sprite at
// a place between the first frame's (580, 50) and the landing's (289, 341).
// The sprite is found by the pixels that differ from the background; a
// sprite pixel that happens to match the background can shift that box by
// a pixel or two, so the places around it are tried as well.
Shown judgeFrame(const Picture& shown, const Picture& background, const Picture& sprite)
{
    if (shown.width != WindowModel::width || shown.height != WindowModel::height)
        return Shown::notYet;
    int same = 0, left = shown.width, top = shown.height;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
            if (shown.at(x, y) == background.at(x, y)) {
                ++same;
            } else {
                left = std::min(left, x);
                top = std::min(top, y);
            }
        }
    if (same * 2 < shown.width * shown.height)
        return Shown::notYet;
    int spriteLeft = sprite.width, spriteTop = sprite.height;
    for (int y = 0; y < sprite.height; ++y)
        for (int x = 0; x < sprite.width; ++x)
            if (!(sprite.at(x, y) == keyColor)) {
                spriteLeft = std::min(spriteLeft, x);
                spriteTop = std::min(spriteTop, y);
            }
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            int x = left - spriteLeft + dx, y = top - spriteTop + dy;
            if (x >= 289 && x <= 580 && y >= 50 && y <= 341 &&
                composeFrame(background, sprite, x, y).differences(shown) == 0)
                return Shown::fallFrame;
        }
    return Shown::wrong;
}

}

Working::Working(const Child& program, int server, double asleepSeconds)
    : program(program), server(server), asleepSeconds(asleepSeconds),
      until(monotonicSeconds() + patientSeconds)
{
}

bool Working::operator()()
{
    ProcessView view = viewProcess(program.pid);
    const double now = monotonicSeconds();
    const bool programFrozen = programWatch.frozen(view, now, asleepSeconds);
    const bool serverFrozen =
        server <= 0 || serverWatch.frozen(viewProcess(server), now, asleepSeconds);
    return !hasEnded(program, view) && !(programFrozen && serverFrozen) && now <= until;
}

bool waitWhile(Working working, const std::function<bool()>& ready)
{
    for (;; sleepSeconds(0.05))
        if (ready() || !working())
            return ready();
}

int waitForFrame(const std::function<Picture()>& capture, const WindowModel& expected,
                 const Picture& background, const Picture& sprite, double timeoutSeconds)
{
    const double until = monotonicSeconds() + timeoutSeconds;
    return waitForFrame(capture, expected, background, sprite,
                        [until] { return monotonicSeconds() <= until; });
}

int waitForFrame(const std::function<Picture()>& capture, const WindowModel& expected,
                 const Picture& background, const Picture& sprite,
                 const std::function<bool()>& goOn)
{
    int wrongInARow = 0;
    for (;; sleepSeconds(0.1)) {
        Picture shown = capture();
        int missing = expected.differences(shown);
        if (missing == 0 || !goOn())
            return missing;
        Shown what = judgeFrame(shown, background, sprite);
        wrongInARow = what == Shown::wrong ? wrongInARow + 1 : 0;
        if (wrongInARow == 2)
            return missing;
    }
}

Picture captureScreen(Display* display, int x, int y, int width, int height)
{
    Picture image;
    XImage* shot =
        XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width), unsigned(height),
                  AllPlanes, ZPixmap);
    if (!shot)
        return image;
    image = Picture(width, height, [&](int col, int row) {
        unsigned long p = XGetPixel(shot, col, row);
        return Rgb{int((p & shot->red_mask) >> 16 & 255), int((p & shot->green_mask) >> 8 & 255),
                   int(p & shot->blue_mask & 255)};
    });
    XDestroyImage(shot);
    return image;
}

std::string windowName(Display* display, Window window, bool icon)
{
    XTextProperty text{};
    if (!(icon ? XGetWMIconName(display, window, &text) : XGetWMName(display, window, &text)) ||
        !text.value)
        return "";
    std::string name(reinterpret_cast<char*>(text.value), text.nitems);
    XFree(text.value);
    return name;
}

Window findWindow(Display* display, double timeoutSeconds)
{
    double until = monotonicSeconds() + timeoutSeconds;
    for (; monotonicSeconds() < until; sleepSeconds(0.05)) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, children[i], &attributes) &&
                    attributes.map_state == IsViewable &&
                    windowName(display, children[i], false) == "Zembrolt")
                    found = children[i];
            }
            if (children)
                XFree(children);
        }
        if (found)
            return found;
    }
    return 0;
}

Picture capture(Display* display, Window window)
{
    int x = 0, y = 0;
    Window child;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return Picture();
    return captureScreen(display, x, y, WindowModel::width, WindowModel::height);
}
