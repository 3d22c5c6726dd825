// SPDX-License-Identifier: MIT
#include "WaylandQuery.h"

#include "WaylandSocket.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <poll.h>
#include <time.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::uint32_t wordAt(const std::vector<unsigned char>& bytes, size_t at)
{
    std::uint32_t word;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    return word;
}

long long nowMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

int waitLeft(long long deadline)
{
    const long long left = deadline - nowMilliseconds();
    return left > 0 ? int(left) : 0;
}

// Reads the compositor's answer to the request for its globals into query.
// Reads and drops what comes on the connection until it ends, or until
// the deadline.
void awaitTheEnd(int fd, long long deadline)
{
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, waitLeft(deadline));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled != 1)
            return;
        unsigned char chunk[4096];
        const ssize_t got = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            return;
    }
}

void readGlobals(int fd, WaylandQuery& query)
{
    // Messages in the host's byte order: the sender's object, then the size
    // (upper half) and the opcode (lower half) of the message. Object 1 is
    // the display: get_registry (1) makes object 2, then sync (0) makes
    // object 3, whose done event comes after every global.
    const std::uint32_t requests[] = {1, 12u << 16 | 1, 2, 1, 12u << 16 | 0, 3};
    query.answer = WaylandQuery::Answer::notWayland;
    if (send(fd, requests, sizeof requests, MSG_NOSIGNAL) != ssize_t(sizeof requests))
        return;
    const long long deadline = nowMilliseconds() + 5000;
    std::vector<unsigned char> bytes;
    // A compositor lists a few dozen globals; far more is not one.
    const size_t most = 1 << 16;
    bool windows[3] = {};  // xdg_wm_base, wl_compositor, wl_shm
    for (;;) {
        while (bytes.size() >= 8) {
            std::uint32_t object = wordAt(bytes, 0), sizeAndOpcode = wordAt(bytes, 4);
            size_t size = sizeAndOpcode >> 16;
            if (size < 8 || size % 4 != 0)
                return;
            if (bytes.size() < size)
                break;
            if (object == 3) {
                query.answer = WaylandQuery::Answer::offers;
                query.desktopWindows = windows[0] && windows[1] && windows[2];
                return;
            }
            // A global: its number, then its interface as a string of the
            // given length, with its NUL.
            if (object == 2 && (sizeAndOpcode & 0xffff) == 0 && size >= 16) {
                const size_t length = wordAt(bytes, 12);
                const char* name = reinterpret_cast<const char*>(bytes.data() + 16);
                auto is = [&](const char* interface) {
                    return length == std::strlen(interface) + 1 && 16 + length <= size &&
                           std::memcmp(name, interface, length) == 0;
                };
                query.seat = query.seat || is("wl_seat");
                windows[0] = windows[0] || is("xdg_wm_base");
                windows[1] = windows[1] || is("wl_compositor");
                windows[2] = windows[2] || is("wl_shm");
            } else if (object == 1 && (sizeAndOpcode & 0xffff) == 0) {
                // The compositor refused the request: it speaks Wayland,
                // and closes the connection after the error. Its end is
                // waited for here, so that the watch on the connection
                // finds it gone as soon as it starts, before SDL can fail
                // for reasons of its own.
                query.answer = WaylandQuery::Answer::unknown;
                awaitTheEnd(fd, deadline);
                return;
            } else if (object != 1 && object != 2) {
                return;
            }
            bytes.erase(bytes.begin(), bytes.begin() + long(size));
        }
        // A compositor answers at once; one that does not is left to SDL
        // and the watch over a display that does not answer, whose alarm
        // may interrupt the wait.
        pollfd ready{fd, POLLIN, 0};
        int polled;
        while ((polled = poll(&ready, 1, waitLeft(deadline))) < 0 && errno == EINTR) {
        }
        if (polled != 1) {
            query.answer = WaylandQuery::Answer::unknown;
            return;
        }
        unsigned char chunk[4096];
        ssize_t got = recv(fd, chunk, sizeof chunk, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (got <= 0 || bytes.size() + size_t(got) > most)
            return;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

}

WaylandQuery askCompositor(bool sdlChooses, bool askedForWayland)
{
    WaylandQuery query;
    const char* display = std::getenv("DISPLAY");
    if (!(sdlChooses && (display == nullptr || *display == '\0')) && !askedForWayland)
        return query;
    query.handedOverFault = handedOverSocketFault();
    const int fd = connectToCompositor(query.name, &query.failure);
    if (fd < 0)
        return query;
    readGlobals(fd, query);
    if (query.answer == WaylandQuery::Answer::notWayland)
        close(fd);
    else
        query.connection = fd;
    return query;
}

void closeWaylandQuery(WaylandQuery& query)
{
    if (query.connection >= 0)
        close(query.connection);
    query.connection = -1;
}
