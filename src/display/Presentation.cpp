// SPDX-License-Identifier: MIT
#include "Presentation.h"

#include <SDL.h>

#ifdef ZEMBROLT_WITH_X11
#include <X11/Xlib.h>
#endif

#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <unistd.h>

namespace {

// Whether this process may use one of the kernel's GPU render nodes.
bool hasARenderNode()
{
    DIR* folder = opendir("/dev/dri");
    if (folder == nullptr)
        return false;
    bool found = false;
    while (dirent* entry = readdir(folder))
        if (std::strncmp(entry->d_name, "renderD", 7) == 0 &&
            access((std::string("/dev/dri/") + entry->d_name).c_str(), R_OK | W_OK) == 0)
            found = true;
    closedir(folder);
    return found;
}

// Whether the X server that SDL would draw on renders nothing directly for
// its clients (Xvfb, VNC, a remote server): false where it cannot tell.
bool xServerRendersIndirectly()
{
#ifdef ZEMBROLT_WITH_X11
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
        return false;
    Display* display = XOpenDisplay(name);
    if (display == nullptr)
        return false;
    int opcode, event, error;
    const bool direct = XQueryExtension(display, "DRI3", &opcode, &event, &error) ||
                        XQueryExtension(display, "DRI2", &opcode, &event, &error);
    XCloseDisplay(display);
    return !direct;
#else
    return false;
#endif
}

bool isSet(const char* name)
{
    return std::getenv(name) != nullptr;
}

}

void choosePresentation()
{
    // sdl12-compat numbers itself from 1.2.50 on.
    if (SDL_Linked_Version()->patch < 50 || isSet("SDL_RENDER_DRIVER") ||
        isSet("SDL_FRAMEBUFFER_ACCELERATION"))
        return;
    if (hasARenderNode() && !xServerRendersIndirectly())
        return;
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
}
