// SPDX-License-Identifier: MIT
#include "Presentation.h"

#include "SdlImplementation.h"
#include "XProbe.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// Whether this process may use one of the kernel's GPU render nodes in
// nodes (/dev/dri).
bool hasARenderNode(const std::string& nodes)
{
    DIR* folder = opendir(nodes.c_str());
    if (folder == nullptr)
        return false;
    bool found = false;
    while (dirent* entry = readdir(folder))
        if (std::strncmp(entry->d_name, "renderD", 7) == 0 &&
            access((nodes + "/" + entry->d_name).c_str(), R_OK | W_OK) == 0)
            found = true;
    closedir(folder);
    return found;
}

bool isSet(const char* name)
{
    return std::getenv(name) != nullptr;
}

// Whether sdl12-compat stands on SDL 3 (through sdl2-compat), which both
// load as they are loaded, before main.
bool onSdl3()
{
    void* library = dlopen("libSDL3.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (library != nullptr)
        dlclose(library);
    return library != nullptr;
}

}

void choosePresentation(const XProbe* x, bool throughWayland, const std::string& renderNodes)
{
    if (!loadedSdl12Compat() || isSet("SDL_RENDER_DRIVER") ||
        isSet("SDL_FRAMEBUFFER_ACCELERATION"))
        return;
    // An X server without direct rendering (Xvfb, VNC, a remote one) has
    // OpenGL drawn by the CPU whatever the machine's GPU.
    if (x != nullptr && x->reached && !(hasARenderNode(renderNodes) && x->rendersDirectly)) {
        setenv("SDL_RENDER_DRIVER", "software", 0);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
        return;
    }
    // A Wayland window has OpenGL drawn by the CPU where no render node is
    // at hand. SDL2 has no window framebuffer of its own there: its
    // software renderer draws into a texture that OpenGL presents, and with
    // framebuffer acceleration off it would fall back to OpenGL for all.
    // SDL 3 is left as it is: the same renderer saves it nothing there.
    if (x == nullptr && throughWayland && !hasARenderNode(renderNodes) && !onSdl3())
        setenv("SDL_RENDER_DRIVER", "software", 0);
}
