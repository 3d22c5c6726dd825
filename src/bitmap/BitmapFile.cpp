// SPDX-License-Identifier: MIT
#include "BitmapFile.h"

#include "Reason.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// Why a file of this mode is no bitmap to read, or null for a regular file.
const char* notRegular(mode_t mode)
{
    if (S_ISREG(mode))
        return nullptr;
    if (S_ISDIR(mode))
        return "it is a directory, not a file";
    if (S_ISFIFO(mode))
        return "it is a named pipe, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device, not a regular file";
    if (S_ISSOCK(mode))
        return "it is a socket, not a regular file";
    return "it is not a regular file";
}

// The kernel's own file systems: their files call themselves regular, but
// give sizes that mean nothing, and reading some of them waits for events
// (/proc/kmsg, the tracing pipes).
bool isKernelFileSystem(long type)
{
    for (long kernel : {PROC_SUPER_MAGIC, SYSFS_MAGIC, DEBUGFS_MAGIC, TRACEFS_MAGIC,
                        SECURITYFS_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC})
        if (type == kernel)
            return true;
    return false;
}

// POSIX message queues (/dev/mqueue) look like regular files too, whose
// reads give the queue's status. <linux/magic.h> has no name for them.
const long messageQueueMagic = 0x19800202;

}

BitmapFile::~BitmapFile()
{
    if (descriptor >= 0)
        close(descriptor);
}

bool BitmapFile::open(const char* name, std::string& why)
{
    // Look before opening: opening a device can itself do something (rewind
    // a tape, take a serial line), and opening a named pipe waits for a
    // writer. What is opened is looked at again below, since the name may
    // lead elsewhere by then.
    struct stat status;
    const char* kind = stat(name, &status) == 0 ? notRegular(status.st_mode) : nullptr;
    if (kind != nullptr)
        return refuse(why, kind);
    // Without blocking: a pipe put in its place meanwhile opens at once
    // (and is then refused), and a lease that another program holds fails
    // at once instead of waiting out the kernel's lease-break time.
    int opened = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened < 0)
        return refuse(why, errno == EWOULDBLOCK ? "it is busy: another program holds a lease on "
                                                  "it; try again once it is done"
                                                : std::strerror(errno));
    return take(opened, why);
}

bool BitmapFile::take(int opened, std::string& why)
{
    if (descriptor >= 0)
        close(descriptor);
    descriptor = opened;
    struct stat status;
    struct statfs fileSystem;
    if (fstat(descriptor, &status) != 0 || fstatfs(descriptor, &fileSystem) != 0)
        return refuse(why, std::string("cannot look at it: ") + std::strerror(errno));
    if (const char* kind = notRegular(status.st_mode))
        return refuse(why, kind);
    if (isKernelFileSystem(long(fileSystem.f_type)))
        return refuse(why, "it is one of the kernel's files (/proc, /sys), not a stored picture");
    if (long(fileSystem.f_type) == messageQueueMagic)
        return refuse(why, "it is a message queue, not a stored picture");
    bytes = status.st_size;
    if (bytes == 0)
        return refuse(why, "the file is empty");
    return true;
}

bool BitmapFile::readAt(long long at, void* to, long long n, std::string& why)
{
    char* into = static_cast<char*>(to);
    while (n > 0) {
        ssize_t got = pread(descriptor, into, size_t(n), off_t(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return refuse(why, std::string("cannot read it: ") + std::strerror(errno));
        if (got == 0)
            return refuse(why, "the file became shorter while it was read");
        into += got;
        at += got;
        n -= got;
    }
    return true;
}
