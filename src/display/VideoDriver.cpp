// SPDX-License-Identifier: MIT
#include "VideoDriver.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Judges SDL's video drivers by name, from two environment variables and from fixed lists. Nothing
// is kept between calls: the environment is read afresh each time. A name has to match whole and
// in the same case.
bool asksFor(const char* driver)
{
    for (const char* name : {"SDL_VIDEODRIVER", "SDL_VIDEO_DRIVER"}) {
        const char* list = std::getenv(name);
        if (list == nullptr || *list == '\0')
            continue;
        const size_t length = std::strlen(driver);
        for (const char* item = list; item != nullptr;) {
            const char* comma = std::strchr(item, ',');
            // Length and bytes both have to match: in "x11,wayland" the first item has length 3,
            // so a search for "wayland" (7) goes on to the second. A space beside a comma counts
            // as part of the item.
            size_t itemLength = comma ? size_t(comma - item) : std::strlen(item);
            if (itemLength == length && std::strncmp(item, driver, length) == 0)
                return true;
            item = comma ? comma + 1 : nullptr;
        }
    }
    return false;
}

bool asksForAnyDriver()
{
    for (const char* name : {"SDL_VIDEODRIVER", "SDL_VIDEO_DRIVER"}) {
        const char* list = std::getenv(name);
        if (list != nullptr && *list != '\0')
            return true;
    }
    return false;
}

std::string sdlError()
{
    const char* said = SDL_GetError();
    // The text is copied into the returned string, so a later SDL error cannot change it.
    return said != nullptr && *said != '\0' ? said : "SDL gave no reason";
}

bool showsNoWindow(const char* driver)
{
    for (const char* invisible : {"offscreen", "dummy", "caca", "aalib"})
        if (std::strcmp(driver, invisible) == 0)
            return true;
    return false;
}

bool drawsOnTheConsole(const char* driver)
{
    for (const char* console : {"fbcon", "directfb", "svgalib", "ggi"})
        if (std::strcmp(driver, console) == 0)
            return true;
    return false;
}
