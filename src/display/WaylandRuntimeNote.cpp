// SPDX-License-Identifier: MIT
#include "WaylandRuntimeNote.h"

#include "process/Fatal.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>

namespace {

bool droppingRuntimeNote = false;
// The line that libwayland's report of too few descriptors ends the
// program with, or empty.
std::string shortageLine;

void onLibwaylandLog(const char* format, va_list arguments)
{
    static const char note[] = "error: XDG_RUNTIME_DIR";
    if (droppingRuntimeNote && std::strncmp(format, note, sizeof note - 1) == 0)
        return;
    if (!shortageLine.empty()) {
        char said[1024];
        va_list copy;
        va_copy(copy, arguments);
        std::vsnprintf(said, sizeof said, format, copy);
        va_end(copy);
        // Called from inside SDL, which can do nothing more on that
        // connection: out at once.
        if (std::strstr(said, std::strerror(EMFILE)) != nullptr)
            die(shortageLine.c_str(), Ending::atOnce);
    }
    std::vfprintf(stderr, format, arguments);
}

// Puts the handler in, through the library that SDL opens for its Wayland
// driver: opened here first, it is the same one, and keeps the handler.
// Where there is none, SDL has no Wayland driver to try.
void handleLibwaylandLog()
{
    void* library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        library = dlopen("libwayland-client.so.0", RTLD_LAZY);
    if (!library)
        return;
    using LogHandler = void (*)(const char*, va_list);
    auto setHandler =
        reinterpret_cast<void (*)(LogHandler)>(dlsym(library, "wl_log_set_handler_client"));
    if (setHandler)
        setHandler(onLibwaylandLog);
}

}

void quietWaylandRuntimeNote(bool sdlChooses)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!sdlChooses || (runtime && *runtime))
        return;
    droppingRuntimeNote = true;
    handleLibwaylandLog();
}

void endOnTooFewDescriptors(const std::string& line)
{
    shortageLine = line;
    handleLibwaylandLog();
    // Without overwriting: the user's own choice stands.
    setenv("EGL_LOG_LEVEL", "fatal", 0);
    setenv("MESA_LOG_FILE", "/dev/null", 0);
}
