// SPDX-License-Identifier: MIT
#include "WorkingFolder.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <unistd.h>

std::string whereIs(const char* file)
{
    // However long the path is: glibc finds it in steps past PATH_MAX.
    if (char* folder = getcwd(nullptr, 0)) {
        std::string path = std::string(folder) + (folder[1] ? "/" : "") + file;
        std::free(folder);
        return path;
    }
    const int getcwdFailed = errno;
    // A folder removed while the program was started in it has no path
    // any more; the kernel still names the one it had.
    std::vector<char> link(65536);
    ssize_t length = readlink("/proc/self/cwd", link.data(), link.size());
    const std::string deleted = " (deleted)";
    std::string had(link.data(), length > 0 ? size_t(length) : 0);
    if (had.size() > deleted.size() && had[0] == '/' &&
        had.compare(had.size() - deleted.size(), deleted.size(), deleted) == 0) {
        had.resize(had.size() - deleted.size());
        return had + "/" + file + " (its folder no longer exists)";
    }
    // A folder on a file system unmounted lazily (umount -l, a removed
    // stick) is still there for the program, with no path from the root.
    if (getcwdFailed == ENOENT)
        return std::string(file) + " (in a working folder that is no longer mounted)";
    return file;
}
