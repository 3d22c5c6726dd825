// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BITMAP_SURFACE_OWNER_H
#define ZEMBROLT_BITMAP_SURFACE_OWNER_H

// An SDL surface freed with SDL_FreeSurface when its owner goes, on every
// way out of the scope that made it; release() gives it to a caller.

#include <SDL.h>

#include <memory>

struct SurfaceFree {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

typedef std::unique_ptr<SDL_Surface, SurfaceFree> SurfaceOwner;

#endif
