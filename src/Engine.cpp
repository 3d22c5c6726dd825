// SPDX-License-Identifier: MIT
#include "Engine.h"

#include "BitmapLoad.h"
#include "ErrorLine.h"
#include "WaylandConnection.h"
#include "XConnection.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

const int screenWidth = 640;
const int screenHeight = 480;
const int screenBits = 32;

const char* const backgroundFile = "bg.bmp";
const char* const spriteFile = "pleft.bmp";

// Where the sprite stands before it falls.
const int startX = 580;
const int startY = 50;

// Set-up failures end the program the way SDL's own test programs do: one
// line that names what failed, then a non-zero exit (SDL_Quit runs from
// atexit and closes the window).
// Whatever the names in it hold, the line stays one line that the terminal
// shows as it is.
[[noreturn]] void giveUp(const std::string& what, const std::string& why)
{
    const std::string line = "zembrolt: " + printable(what) + ": " + printable(why) + "\n";
    writeErrorLine(line.data(), line.size());
    std::exit(1);
}

// SDL's drivers that show nothing in a window: with no display, SDL falls
// back to them on its own (sdl12-compat to SDL2's "offscreen", classic SDL
// to drawing in the terminal, which then takes no keys), and the program
// would run unseen, or leave the user no way to start or quit it. Asked for
// by name, each is still used.
bool showsNoWindow(const char* driver)
{
    for (const char* invisible : {"offscreen", "dummy", "caca", "aalib"})
        if (std::strcmp(driver, invisible) == 0)
            return true;
    return false;
}

// The drivers the user asks SDL for: SDL_VIDEODRIVER, and SDL_VIDEO_DRIVER,
// SDL 3's own name for it, which SDL 3 reads under sdl12-compat too. Either
// may be a comma-separated list. With driver null: whether any is asked for.
bool asksFor(const char* driver)
{
    for (const char* name : {"SDL_VIDEODRIVER", "SDL_VIDEO_DRIVER"}) {
        const char* list = std::getenv(name);
        if (list == nullptr || *list == '\0')
            continue;
        if (driver == nullptr)
            return true;
        const size_t length = std::strlen(driver);
        for (const char* item = list; item != nullptr;) {
            const char* comma = std::strchr(item, ',');
            size_t itemLength = comma ? size_t(comma - item) : std::strlen(item);
            if (itemLength == length && std::strncmp(item, driver, length) == 0)
                return true;
            item = comma ? comma + 1 : nullptr;
        }
    }
    return false;
}

// The file's path as the user would look for it: in the folder that the
// program runs in.
std::string whereIs(const char* file)
{
    // However long the path is: glibc finds it in steps past PATH_MAX.
    if (char* folder = getcwd(nullptr, 0)) {
        std::string path = std::string(folder) + (folder[1] ? "/" : "") + file;
        std::free(folder);
        return path;
    }
    // A folder removed while the program was started in it has no path
    // any more; the kernel still names the one it had.
    std::vector<char> link(65536);
    ssize_t length = readlink("/proc/self/cwd", link.data(), link.size());
    const std::string deleted = " (deleted)";
    std::string had(link.data(), length > 0 ? size_t(length) : 0);
    if (had.size() > deleted.size() && had[0] == '/' &&
        had.compare(had.size() - deleted.size(), deleted.size(), deleted) == 0) {
        had.resize(had.size() - deleted.size());
        return had + "/" + file + " (its folder no longer exists)";
    }
    return file;
}

}

void Engine::init()
{
    catchXFailures();
    const bool left = !asksFor(nullptr);
    std::string compositor;
    if (waylandLacksASeat(left, asksFor("wayland"), compositor))
        giveUp("cannot start SDL video",
               ("the Wayland compositor " + compositor +
                " offers no seat, so no key could start the fall; run it on a desktop, or "
                "choose another display")
                   .c_str());
    // Left to choose with no display, classic SDL tries its terminal
    // drivers, which draw on standard output (libcaca sets the terminal's
    // title, its second screen and mouse reporting) before the program can
    // refuse them: until a driver that shows a window is known, standard
    // output is /dev/null.
    const int output = left ? dup(1) : -1;
    if (output >= 0) {
        int none = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (none >= 0) {
            dup2(none, 1);
            close(none);
        }
    }
    auto restoreOutput = [output] {
        if (output >= 0) {
            dup2(output, 1);
            close(output);
        }
    };
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        restoreOutput();
        // Left to choose, SDL on SDL3 falls back to no driver at all rather
        // than to one that shows no window: the same case, so the same line,
        // with SDL's own words kept.
        if (left)
            giveUp("cannot start SDL video",
                   (std::string("no display was found (SDL: ") + SDL_GetError() +
                    "); run it from a desktop, set DISPLAY, or choose a driver with SDL_VIDEODRIVER")
                       .c_str());
        giveUp("cannot start SDL video", SDL_GetError());
    }
    char driver[32] = "";
    if (SDL_VideoDriverName(driver, sizeof driver) && showsNoWindow(driver) && !asksFor(driver)) {
        // Shut SDL down first: the terminal drivers hold the terminal, and
        // the line would land on a screen that their shutdown then clears.
        SDL_Quit();
        restoreOutput();
        giveUp("cannot start SDL video",
               (std::string("no display was found, and SDL's \"") + driver +
                "\" driver shows no window; run it from a desktop, set DISPLAY, or choose a "
                "driver with SDL_VIDEODRIVER")
                   .c_str());
    }
    restoreOutput();
    SDL_WM_SetCaption("Zembrolt", "Zembrolt");
    screen = SDL_SetVideoMode(screenWidth, screenHeight, screenBits, SDL_HWSURFACE | SDL_DOUBLEBUF);
    if (screen == nullptr)
        giveUp("cannot open a 640x480 window at 32 bits per pixel", SDL_GetError());
    keepCatchingXFailures();
    if (SDL_VideoDriverName(driver, sizeof driver))
        watchWaylandCompositor(driver);
    SDL_ShowCursor(SDL_DISABLE);

    background = loadImage(backgroundFile);
    applySurface(background, screen, 0, 0);

    x = startX;
    y = startY;
    // The key is the file's magenta as the conversion drew it: a 16-bit
    // sprite's 31, 0, 31 is magenta too, widened by each SDL its own way.
    SDL_Color magenta;
    sprite = loadImage(spriteFile, &magenta);
    colorKey = SDL_MapRGB(sprite->format, magenta.r, magenta.g, magenta.b);
    SDL_SetColorKey(sprite, SDL_SRCCOLORKEY | SDL_RLEACCEL, colorKey);
    applySurface(sprite, screen, x, y);
}

SDL_Surface* Engine::loadImage(const char* file, SDL_Color* magenta)
{
    std::string why;
    SDL_Surface* image = readBitmapFile(file, why, magenta);
    if (image == nullptr)
        giveUp(("cannot load " + whereIs(file)).c_str(), why.c_str());
    return image;
}

void Engine::applySurface(SDL_Surface* source, SDL_Surface* destination, int x, int y)
{
    // SDL_Rect holds 16-bit coordinates: a position beyond them is drawn
    // where its low 16 bits place it.
    SDL_Rect dest;
    dest.x = Sint16(x);
    dest.y = Sint16(y);
    SDL_BlitSurface(source, nullptr, destination, &dest);
}

void Engine::draw()
{
    applySurface(background, screen, 0, 0);
    applySurface(sprite, screen, x, y);
    SDL_Flip(screen);
}

void Engine::moveLeft(int amount)
{
    x -= amount;
}

void Engine::moveDown(int amount)
{
    y += amount;
}

int Engine::getY() const
{
    return y;
}
