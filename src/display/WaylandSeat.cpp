// SPDX-License-Identifier: MIT
#include "WaylandSeat.h"

#include "WaylandSocket.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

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

bool waylandLacksASeat(bool sdlChooses, bool askedForWayland, std::string& name)
{
    const char* display = std::getenv("DISPLAY");
    if (!(sdlChooses && (display == nullptr || *display == '\0')) && !askedForWayland)
        return false;
    int fd = connectToCompositor(name);
    if (fd < 0)
        return false;
    int seat = offersASeat(fd);
    close(fd);
    return seat == 0;
}
