// SPDX-License-Identifier: MIT
#include "Engine.h"

#include "BitmapLoad.h"

#include <cstdio>
#include <cstdlib>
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
[[noreturn]] void giveUp(const char* what, const char* why)
{
    std::fprintf(stderr, "zembrolt: %s: %s\n", what, why);
    std::exit(1);
}

}

void Engine::init()
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        giveUp("cannot start SDL video", SDL_GetError());
    SDL_WM_SetCaption("Zembrolt", "Zembrolt");
    screen = SDL_SetVideoMode(screenWidth, screenHeight, screenBits, SDL_HWSURFACE | SDL_DOUBLEBUF);
    if (screen == nullptr)
        giveUp("cannot open a 640x480 window at 32 bits per pixel", SDL_GetError());
    SDL_ShowCursor(SDL_DISABLE);

    background = loadImage(backgroundFile);
    applySurface(background, screen, 0, 0);

    x = startX;
    y = startY;
    sprite = loadImage(spriteFile);
    colorKey = SDL_MapRGB(sprite->format, 255, 0, 255);
    SDL_SetColorKey(sprite, SDL_SRCCOLORKEY | SDL_RLEACCEL, colorKey);
    applySurface(sprite, screen, x, y);
}

SDL_Surface* Engine::loadImage(const char* file)
{
    std::string why;
    SDL_Surface* image = readBitmapFile(file, why);
    if (image == nullptr)
        giveUp((std::string("cannot load ") + file).c_str(), why.c_str());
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
