// SPDX-License-Identifier: MIT
#include "Presentation.h"

#include "XProbe.h"

#include <SDL.h>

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

bool isSet(const char* name)
{
    return std::getenv(name) != nullptr;
}

}

void choosePresentation(const XProbe* x)
{
    // sdl12-compat numbers itself from 1.2.50 on.
    if (SDL_Linked_Version()->patch < 50 || isSet("SDL_RENDER_DRIVER") ||
        isSet("SDL_FRAMEBUFFER_ACCELERATION"))
        return;
    // Only through X: SDL 3 draws a Wayland window through a renderer or
    // not at all. An X server without direct rendering (Xvfb, VNC, a
    // remote one) has OpenGL drawn by the CPU whatever the machine's GPU.
    if (x == nullptr || !x->reached || (hasARenderNode() && x->rendersDirectly))
        return;
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
}
