// SPDX-License-Identifier: MIT
#include "Engine.h"

#include "bitmap/BitmapLoad.h"
#include "display/Presentation.h"
#include "display/VideoDriver.h"
#include "display/WaylandConnection.h"
#include "display/XConnection.h"
#include "display/XProbe.h"
#include "process/Fatal.h"
#include "process/Signals.h"
#include "process/WorkingFolder.h"

#include <cstdlib>
#include <initializer_list>
#include <string>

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
[[noreturn]] void failed(const std::string& what, const std::string& why)
{
    die(failureLine(what, why).c_str());
}

// The widest colour channel of a pixel format, in bits.
int widestChannel(const SDL_PixelFormat* format)
{
    int widest = 0;
    for (Uint32 mask : {format->Rmask, format->Gmask, format->Bmask}) {
        int bits = 0;
        for (; mask != 0; mask &= mask - 1)
            ++bits;
        widest = bits > widest ? bits : widest;
    }
    return widest;
}

const char* const noDisplayAdvice =
    "; run it from a desktop, set DISPLAY, or choose a driver with SDL_VIDEODRIVER";

// The line for a display that never answers while SDL opens the window,
// made before the watch begins, since the watch ends the program from a
// signal handler.
std::string silentDisplayLine()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string which = x && *x ? std::string("the X server ") + x
                        : wayland && *wayland ? std::string("the Wayland compositor ") + wayland
                                              : std::string("the display");
    return failureLine("cannot start SDL video",
                       which + " does not answer (nothing came back for 10 s); check that it "
                               "runs, or choose another display");
}

}

void Engine::init()
{
    catchXFailures();
    const bool left = !asksFor(nullptr);
    std::string compositor;
    if (waylandLacksASeat(left, asksFor("wayland"), compositor))
        failed("cannot start SDL video",
               "the Wayland compositor " + compositor +
                   " offers no seat, so no key could start the fall; run it on a desktop, or "
                   "choose another display");
    // The X server is asked first, which waits on it as SDL does.
    static const std::string silent = silentDisplayLine();
    watchDisplaySetUp(silent.c_str());
    XProbe server;
    std::string why;
    if (!xDisplayWillDo(left, server, why))
        failed("cannot start SDL video", why);
    choosePresentation(server.tried ? &server : nullptr);
    if (server.connection >= 0)
        watchXServerDuringSetUp(server.connection, std::getenv("DISPLAY"));
    quietWaylandRuntimeNote(left);
    // Left to choose, until a driver that shows a window is known.
    QuietOutput quiet(left);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        quiet.restore();
        // The program's own connection got through where SDL's did not
        // (too few descriptors left, say): there is a display.
        if (server.reached)
            failed("cannot start SDL video",
                   sdlMissedTheServer(std::string("SDL: ") + SDL_GetError()));
        // Left to choose, SDL on SDL3 falls back to no driver at all rather
        // than to one that shows no window: the same case, so the same line,
        // with SDL's own words kept.
        if (left)
            failed("cannot start SDL video",
                   std::string("no display was found (SDL: ") + SDL_GetError() + ")" +
                       noDisplayAdvice);
        failed("cannot start SDL video", SDL_GetError());
    }
    // The driver SDL took, for the checks below and the connections'
    // watches; it stays the same for the run.
    char driver[32] = "";
    const bool named = SDL_VideoDriverName(driver, sizeof driver) != nullptr;
    if (named && showsNoWindow(driver) && !asksFor(driver)) {
        // Shut SDL down first: the terminal drivers hold the terminal, and
        // the line would land on a screen that their shutdown then clears.
        std::string fellBackTo = std::string("SDL fell back to its \"") + driver + "\" driver";
        SDL_Quit();
        quiet.restore();
        if (server.reached)
            failed("cannot start SDL video", sdlMissedTheServer(fellBackTo));
        failed("cannot start SDL video", std::string("no display was found, and SDL's \"") +
                                             driver + "\" driver shows no window" +
                                             noDisplayAdvice);
    }
    quiet.restore();
    // On the console, SDL's own handler for the crash signals restores it.
    if (named && drawsOnTheConsole(driver)) {
        leaveFatalSignalsToSdl();
        SDL_Init(0);
    }
    SDL_WM_SetCaption("Zembrolt", "Zembrolt");
    screen = SDL_SetVideoMode(screenWidth, screenHeight, screenBits, SDL_HWSURFACE | SDL_DOUBLEBUF);
    if (screen == nullptr)
        failed("cannot open a 640x480 window at 32 bits per pixel", SDL_GetError());
    // Classic SDL takes a 30-bit X screen's 10-bit channels as they are, and
    // its conversions, which hold 8 bits a channel, then draw every pixel
    // black.
    if (widestChannel(screen->format) > 8)
        failed("cannot draw on this display",
               "its colours have " + std::to_string(widestChannel(screen->format)) +
                   " bits a channel (a 30-bit screen), which classic SDL 1.2 draws black; run it on a "
                   "24-bit screen, or with sdl12-compat");
    doneWithDisplaySetUp();
    keepCatchingXFailures();
    stopWatchingXServer();
    closeXProbe();
    if (named) {
        watchXWindow(driver);
        watchWaylandCompositor(driver);
    }
    SDL_ShowCursor(SDL_DISABLE);

    background = loadImage(backgroundFile);
    applySurface(background, screen, 0, 0);

    x = startX;
    y = startY;
    // The key is the file's magenta as the conversion drew it: a 16-bit
    // sprite's 31, 0, 31 is magenta too, widened by each SDL its own way.
    const KeyedBitmap keyed = loadKeyedImage(spriteFile);
    sprite = keyed.image;
    colorKey = SDL_MapRGB(sprite->format, keyed.magenta.r, keyed.magenta.g, keyed.magenta.b);
    SDL_SetColorKey(sprite, SDL_SRCCOLORKEY | SDL_RLEACCEL, colorKey);
    applySurface(sprite, screen, x, y);
    doneSettingUp();
}

SDL_Surface* Engine::loadImage(const char* file)
{
    std::string why;
    SDL_Surface* image;
    if (!loadBitmap(file, image, why))
        failed("cannot load " + whereIs(file), why);
    return image;
}

KeyedBitmap Engine::loadKeyedImage(const char* file)
{
    std::string why;
    KeyedBitmap keyed;
    if (!loadKeyedBitmap(file, keyed, why))
        failed("cannot load " + whereIs(file), why);
    return keyed;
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
