// SPDX-License-Identifier: MIT
#include "WaylandWatch.h"

#include "WaylandSocket.h"

#include "process/ConnectionSignal.h"
#include "process/Printable.h"

#include <cstring>
#include <string>

namespace {

// Both watches pair a connection with the line to end on and hand them to endWhenConnectionCloses;
// the set-up watch is given its connection, the later one opens its own.
std::string lostLine(const std::string& name)
{
    return "zembrolt: lost the connection to the Wayland compositor " + printable(name) + "\n";
}

}

void watchCompositorDuringSetUp(int connection, const std::string& name)
{
    endWhenConnectionCloses(connection, lostLine(name).c_str());
}

void watchWaylandCompositor(const char* driver)
{
    static bool watching = false;
    if (std::strcmp(driver, "wayland") != 0 || watching)
        return;
    std::string name;
    int fd = connectToCompositor(name);
    if (fd < 0)
        return;
    // Set only once connected, so a failed attempt can be repeated.
    watching = true;
    endWhenConnectionCloses(fd, lostLine(name).c_str());
}
