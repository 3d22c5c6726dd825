// SPDX-License-Identifier: MIT
#include "WaylandRuntimeNote.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>

namespace {

void dropRuntimeNote(const char* format, va_list arguments)
{
    static const char note[] = "error: XDG_RUNTIME_DIR";
    if (std::strncmp(format, note, sizeof note - 1) != 0)
        std::vfprintf(stderr, format, arguments);
}

}

void quietWaylandRuntimeNote(bool sdlChooses)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!sdlChooses || (runtime && *runtime))
        return;
    // The library that SDL opens for its Wayland driver: opened here first,
    // it is the same one, and keeps the handler. Where there is none, SDL
    // has no Wayland driver to try.
    void* library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        library = dlopen("libwayland-client.so.0", RTLD_LAZY);
    if (!library)
        return;
    using LogHandler = void (*)(const char*, va_list);
    auto setHandler =
        reinterpret_cast<void (*)(LogHandler)>(dlsym(library, "wl_log_set_handler_client"));
    if (setHandler)
        setHandler(dropRuntimeNote);
}
