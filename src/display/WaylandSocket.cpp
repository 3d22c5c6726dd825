// SPDX-License-Identifier: MIT
#include "WaylandSocket.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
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

}

int connectToCompositor(std::string& name, int* failure)
{
    if (failure)
        *failure = 0;
    if (std::getenv("WAYLAND_SOCKET"))
        return -1;
    std::string path = socketPath(name);
    sockaddr_un address{};
    // A path as long as sun_path is refused too: the zeroed address then keeps at least one zero
    // byte after the copied path, which ends it.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // Taken before close, which may overwrite errno. The socket does not block, so a connect
        // that would have to wait fails here as well.
        if (failure)
            *failure = errno;
        close(fd);
        return -1;
    }
    return fd;
}
