// SPDX-License-Identifier: MIT
#include "WaylandConnection.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <signal.h>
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
        ssize_t written = write(2, lostLine, std::strlen(lostLine));
        (void)written;
        _exit(1);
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

}

void watchWaylandCompositor(const char* driver)
{
    // A compositor handed over as an open socket (WAYLAND_SOCKET) has no
    // name to connect to again.
    if (std::strcmp(driver, "wayland") != 0 || watched >= 0 || std::getenv("WAYLAND_SOCKET"))
        return;
    std::string name;
    std::string path = socketPath(name);
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return;
    }
    std::snprintf(lostLine, sizeof lostLine,
                  "zembrolt: lost the connection to the Wayland compositor %s\n", name.c_str());
    watched = fd;
    struct sigaction io {};
    io.sa_handler = onCompositorIo;
    sigemptyset(&io.sa_mask);
    io.sa_flags = SA_RESTART;
    sigaction(SIGIO, &io, nullptr);
    if (fcntl(fd, F_SETOWN, getpid()) != 0 ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_ASYNC) != 0)
        return;
    // Gone already, before the watch began.
    onCompositorIo(SIGIO);
}
