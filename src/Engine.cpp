// SPDX-License-Identifier: MIT
#include "Engine.h"

#include "BitmapCheck.h"

#include <cstdio>
#include <cstdlib>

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

SDL_Surface* readBitmap(SDL_RWops* stream, long long bytes, std::string& why)
{
    why = bitmapProblem(stream, bytes);
    if (!why.empty()) {
        SDL_RWclose(stream);
        return nullptr;
    }
    // SDL closes the stream once it has read it, whatever the outcome.
    SDL_Surface* loaded = SDL_LoadBMP_RW(stream, 1);
    if (loaded == nullptr) {
        why = SDL_GetError();
        return nullptr;
    }
    SDL_Surface* converted = SDL_DisplayFormat(loaded);
    SDL_FreeSurface(loaded);
    if (converted == nullptr)
        why = std::string("cannot convert it to the display format: ") + SDL_GetError();
    return converted;
}

SDL_Surface* readBitmapFile(const char* file, std::string& why)
{
    long long bytes = -1;
    why = fileProblem(file, bytes);
    if (!why.empty())
        return nullptr;
    SDL_RWops* stream = SDL_RWFromFile(file, "rb");
    if (stream == nullptr) {
        why = SDL_GetError();
        return nullptr;
    }
    return readBitmap(stream, bytes, why);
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
