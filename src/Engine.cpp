// SPDX-License-Identifier: MIT
#include "Engine.h"

#include "bitmap/BitmapLoad.h"
#include "display/DisplayGuard.h"
#include "display/VideoDriver.h"
#include "process/CrashSignals.h"
#include "process/Fatal.h"
#include "process/QuitSignals.h"
#include "process/WorkingFolder.h"

#include <string>

namespace {

// The failure message in init() spells out 640x480 and 32 bits as plain text, so a change here
// needs one there too.
const int screenWidth = 640;
const int screenHeight = 480;
const int screenBits = 32;

const char* const backgroundFile = "bg.bmp";
const char* const spriteFile = "pleft.bmp";

// Where the sprite stands before it falls.
const int startX = 580;
const int startY = 50;

}

// Each step that fails ends the program with one line that names it.
void Engine::init()
{
    DisplayGuard display;
    display.open();  // SDL_Init(SDL_INIT_VIDEO), with its guards
    SDL_WM_SetCaption("Zembrolt", "Zembrolt");
    {
        // The inner braces end inSdl right after the call, so the null check below runs outside
        // it.
        InSdl inSdl("SDL_SetVideoMode");
        screen = SDL_SetVideoMode(screenWidth, screenHeight, screenBits,
                                  SDL_HWSURFACE | SDL_DOUBLEBUF);
    }
    if (screen == nullptr)
        failed("cannot open a 640x480 window at 32 bits per pixel", sdlError());
    display.watch(screen);
    SDL_ShowCursor(SDL_DISABLE);

    background = loadImage(backgroundFile);
    applySurface(background, screen, 0, 0);

    x = startX;
    y = startY;
    sprite = loadKeyedImage(spriteFile);
    // Mapped through the converted sprite's own format, so it must follow the load; the key must
    // be set before the blit, or the magenta would be drawn.
    colorKey = SDL_MapRGB(sprite->format, 255, 0, 255);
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
    // Reached only on success, since failed() ends the program: image has no value before
    // loadBitmap sets it.
    return image;
}

SDL_Surface* Engine::loadKeyedImage(const char* file)
{
    std::string why;
    SDL_Surface* image;
    if (!loadKeyedBitmap(file, image, why))
        failed("cannot load " + whereIs(file), why);
    return image;
}

void Engine::applySurface(SDL_Surface* source, SDL_Surface* destination, int left, int top)
{
    // SDL_Rect holds 16-bit coordinates: a position beyond them is drawn
    // where its low 16 bits place it.
    SDL_Rect dest;
    // For example, a left of 65546 is drawn at 10.
    dest.x = Sint16(left);
    dest.y = Sint16(top);
    InSdl inSdl("SDL_BlitSurface");
    // SDL writes the clipped rectangle back into dest, a local, so the caller's position stays as
    // it was.
    SDL_BlitSurface(source, nullptr, destination, &dest);
}

void Engine::draw()
{
    // Background first: it paints over the sprite's previous position.
    applySurface(background, screen, 0, 0);
    applySurface(sprite, screen, x, y);
    present();
}

void Engine::present()
{
    InSdl inSdl("SDL_Flip");
    SDL_Flip(screen);
}

void Engine::moveLeft(int amount)
{
    // Not clamped: 580 less 600 gives -20, and the blit clips what lies outside the window.
    x -= amount;
}

void Engine::moveDown(int amount)
{
    y += amount;
}

int Engine::getY() const
{
    // The sprite's top edge, 50 after init() and growing downwards.
    return y;
}
