// SPDX-License-Identifier: MIT
#include "WaylandSocket.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Where libwayland looks for the compositor: WAYLAND_DISPLAY (wayland-0 if
// unset) in XDG_RUNTIME_DIR, or as it stands if it is a path.
std::string socketPath(std::string& name)
{
    const char* display = std::getenv("WAYLAND_DISPLAY");
    // A variable set to nothing counts as unset. The name is set before any early return, so the
    // caller has it even when no path can be built.
    name = display && *display ? display : "wayland-0";
    if (name[0] == '/')
        return name;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0')
        return "";
    return std::string(runtime) + "/" + name;
}

// What a descriptor that is not a socket is, for the line.
const char* kindOf(mode_t mode)
{
    return S_ISREG(mode)    ? "a regular file"
           : S_ISFIFO(mode) ? "a pipe"
           : S_ISDIR(mode)  ? "a directory"
           : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                            : "no socket";
}

}

std::string handedOverSocketFault()
{
    const char* handed = std::getenv("WAYLAND_SOCKET");
    if (handed == nullptr)
        return "";
    // Read as libwayland reads it: a whole decimal number.
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(handed, &end, 10);
    if (errno != 0 || end == handed || *end != '\0' || number < 0 || number > 0x7fffffff)
        return std::string("WAYLAND_SOCKET is \"") + handed + "\", which is no descriptor number";
    const int fd = int(number);
    const std::string named = "WAYLAND_SOCKET names descriptor " + std::to_string(fd);
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return named + ", which is not open";
    if (!S_ISSOCK(info.st_mode))
        return named + ", which is " + kindOf(info.st_mode) + ", not a socket";
    sockaddr_un peer {};
    socklen_t size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 && errno == ENOTCONN)
        return named + ", a socket that is connected to nothing";
    // A compositor sends nothing before the first request: a hang-up, or
    // the end of the stream, is all there can be to see.
    pollfd look {fd, POLLIN | POLLRDHUP, 0};
    if (poll(&look, 1, 0) == 1 && (look.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0)
        return named + ", a socket whose other end has closed";
    return "";
}

int connectToCompositor(std::string& name, int* failure)
{
    if (failure)
        *failure = 0;
    if (std::getenv("WAYLAND_SOCKET"))
        return -1;
    std::string path = socketPath(name);
    sockaddr_un address{};
    if (path.empty())
        return -1;
    if (path.size() >= sizeof address.sun_path) {
        if (failure)
            *failure = ENAMETOOLONG;
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (failure)
            *failure = errno;
        close(fd);
        return -1;
    }
    return fd;
}
