// SPDX-License-Identifier: MIT
#include "WaylandConnection.h"

#include "process/Fatal.h"
#include "process/Signals.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

int watched = -1;
char lostLine[256];

extern "C" void onCompositorIo(int)
{
    int saved = errno;
    char byte;
    ssize_t got = recv(watched, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        die(lostLine, Ending::atOnce);
    }
    errno = saved;
}

// Where libwayland looks for the compositor: WAYLAND_DISPLAY (wayland-0 if
// unset) in XDG_RUNTIME_DIR, or as it stands if it is a path.
std::string socketPath(std::string& name)
{
    const char* display = std::getenv("WAYLAND_DISPLAY");
    name = display && *display ? display : "wayland-0";
    if (name[0] == '/')
        return name;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0')
        return "";
    return std::string(runtime) + "/" + name;
}

// A connection of the program's own to the compositor; -1 where there is
// none to reach. A compositor handed over as an open socket
// (WAYLAND_SOCKET) has no name to connect to again.
int connectToCompositor(std::string& name)
{
    if (std::getenv("WAYLAND_SOCKET"))
        return -1;
    std::string path = socketPath(name);
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::uint32_t wordAt(const std::vector<unsigned char>& bytes, size_t at)
{
    std::uint32_t word;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    return word;
}

// The compositor's answer to the request for its globals: whether one is a
// seat. 1 yes, 0 no, -1 where it cannot tell.
int offersASeat(int fd)
{
    // Messages in the host's byte order: the sender's object, then the size
    // (upper half) and the opcode (lower half) of the message. Object 1 is
    // the display: get_registry (1) makes object 2, then sync (0) makes
    // object 3, whose done event comes after every global.
    const std::uint32_t requests[] = {1, 12u << 16 | 1, 2, 1, 12u << 16 | 0, 3};
    if (send(fd, requests, sizeof requests, MSG_NOSIGNAL) != ssize_t(sizeof requests))
        return -1;
    std::vector<unsigned char> bytes;
    // A compositor lists a few dozen globals; far more is not one.
    const size_t most = 1 << 16;
    for (;;) {
        while (bytes.size() >= 8) {
            std::uint32_t object = wordAt(bytes, 0), sizeAndOpcode = wordAt(bytes, 4);
            size_t size = sizeAndOpcode >> 16;
            if (size < 8 || size % 4 != 0)
                return -1;
            if (bytes.size() < size)
                break;
            if (object == 3)
                return 0;
            // A global: its number, then its interface as a string of the
            // given length, with its NUL.
            if (object == 2 && (sizeAndOpcode & 0xffff) == 0 && size >= 16) {
                size_t length = wordAt(bytes, 12);
                static const char seat[] = "wl_seat";
                if (length == sizeof seat && 16 + length <= size &&
                    std::memcmp(bytes.data() + 16, seat, sizeof seat) == 0)
                    return 1;
            } else if (object == 1 && (sizeAndOpcode & 0xffff) == 0) {
                return -1;  // the compositor refused the request
            }
            bytes.erase(bytes.begin(), bytes.begin() + long(size));
        }
        // A compositor answers at once; one that does not is left to SDL.
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 5000) != 1)
            return -1;
        unsigned char chunk[4096];
        ssize_t got = recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0 || bytes.size() + size_t(got) > most)
            return -1;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

}

bool waylandLacksASeat(bool left, bool askedForWayland, std::string& name)
{
    const char* display = std::getenv("DISPLAY");
    if (!(left && (display == nullptr || *display == '\0')) && !askedForWayland)
        return false;
    int fd = connectToCompositor(name);
    if (fd < 0)
        return false;
    int seat = offersASeat(fd);
    close(fd);
    return seat == 0;
}

void watchWaylandCompositor(const char* driver)
{
    if (std::strcmp(driver, "wayland") != 0 || watched >= 0)
        return;
    std::string name;
    int fd = connectToCompositor(name);
    if (fd < 0)
        return;
    std::snprintf(lostLine, sizeof lostLine,
                  "zembrolt: lost the connection to the Wayland compositor %s\n",
                  printable(name).c_str());
    watched = fd;
    // The handler looks at once too, for a compositor gone already.
    signalWhenReadable(fd, onCompositorIo);
}

namespace {

void dropRuntimeNote(const char* format, va_list arguments)
{
    static const char note[] = "error: XDG_RUNTIME_DIR";
    if (std::strncmp(format, note, sizeof note - 1) != 0)
        std::vfprintf(stderr, format, arguments);
}

}

void quietWaylandRuntimeNote(bool left)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!left || (runtime && *runtime))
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
