// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_ENGINE_H
#define ZEMBROLT_ENGINE_H

#include <SDL.h>

// The scene: SDL video, the window, the two images and where the sprite is.
// It knows nothing of time or keys; main moves the sprite by whole pixels
// and asks for a frame to be drawn.
class Engine {
public:
    // Does no work: init() opens the display and loads the images; until
    // then the scene is empty and the sprite at the origin.
    Engine() {}

    // Starts SDL video, opens the window, loads both images and composes the
    // first scene on the display without presenting it. A step that fails
    // ends the program with one line on stderr and exit status 1.
    void init();

    // Reads one BMP file and converts it to the display's pixel format.
    // The caller owns the result.
    SDL_Surface* loadImage(const char* file);
    // The same for an image to be colour keyed on its magenta pixels.
    SDL_Surface* loadKeyedImage(const char* file);

    // Copies the whole of source onto destination with its top-left corner
    // at (left, top), narrowed to SDL's 16-bit coordinates.
    void applySurface(SDL_Surface* source, SDL_Surface* destination, int left, int top);

    // Redraws background and sprite and presents the frame.
    void draw();

    // Presents the display surface as it stands, drawing nothing: for a
    // window whose pixels the display lost (covered and uncovered, with no
    // compositing manager), which sdl12-compat does not repaint itself.
    void present();

    void moveLeft(int amount);
    void moveDown(int amount);
    int getY() const;

private:
    int x = 0;
    int y = 0;
    SDL_Surface* screen = nullptr;
    SDL_Surface* background = nullptr;
    SDL_Surface* sprite = nullptr;
    Uint32 colorKey = 0;
};

#endif
