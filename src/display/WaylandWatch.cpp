// SPDX-License-Identifier: MIT
#include "WaylandWatch.h"

#include "WaylandSocket.h"

#include "process/ConnectionSignal.h"
#include "process/Printable.h"

#include <cstring>
#include <string>

void watchWaylandCompositor(const char* driver)
{
    static bool watching = false;
    if (std::strcmp(driver, "wayland") != 0 || watching)
        return;
    std::string name;
    int fd = connectToCompositor(name);
    if (fd < 0)
        return;
    const std::string line =
        "zembrolt: lost the connection to the Wayland compositor " + printable(name) + "\n";
    watching = true;
    endWhenConnectionCloses(fd, line.c_str());
}
