// SPDX-License-Identifier: MIT
#include "CrashSignals.h"

#include "ConnectionSignal.h"
#include "Fatal.h"
#include "SignalAction.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

const int crashSignals[] = {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE};

// The SDL call the main thread is in, or null.
const char* volatile sdlCall = nullptr;

// Room for the handler on a stack of its own, so that a stack that has
// overflowed still gets its line.
alignas(16) char handlerStack[64 * 1024];

// The line, made without allocating: the handler may run with the heap
// broken.
struct Line {
    char text[640];
    size_t length = 0;
    void add(const char* part)
    {
        while (*part && length + 2 < sizeof text)
            text[length++] = *part++;
    }
    void addHex(std::uintptr_t value)
    {
        char digits[2 + 2 * sizeof value + 1] = "0x";
        int count = 0;
        char reversed[2 * sizeof value];
        do {
            reversed[count++] = "0123456789abcdef"[value & 15];
            value >>= 4;
        } while (value != 0);
        for (int i = 0; i < count; ++i)
            digits[2 + i] = reversed[count - 1 - i];
        digits[2 + count] = '\0';
        add(digits);
    }
};

// Where the faulting instruction was, on the architectures the program is
// built for; 0 elsewhere.
std::uintptr_t instructionOf(const void* context)
{
    const ucontext_t* machine = static_cast<const ucontext_t*>(context);
    if (machine == nullptr)
        return 0;
#if defined(__x86_64__)
    return std::uintptr_t(machine->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return std::uintptr_t(machine->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return std::uintptr_t(machine->uc_mcontext.pc);
#elif defined(__arm__)
    return std::uintptr_t(machine->uc_mcontext.arm_pc);
#elif defined(__s390x__)
    return std::uintptr_t(machine->uc_mcontext.psw.addr);
#else
    return 0;
#endif
}

// The file name of the mapping of /proc/self/maps that holds address,
// into name; false where none does, or the table cannot be read.
bool mappedFile(std::uintptr_t address, char* name, size_t size)
{
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return false;
    // Lines are "start-end perms offset device inode   path"; a line
    // longer than the buffer is skipped.
    char row[4352];
    size_t held = 0;
    bool found = false, skipping = false;
    for (;;) {
        ssize_t got = read(maps, row + held, sizeof row - held);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        held += size_t(got);
        char* start = row;
        char* end;
        while (!found && (end = static_cast<char*>(std::memchr(start, '\n', held - size_t(start - row))))) {
            *end = '\0';
            if (!skipping) {
                char* at = start;
                std::uintptr_t low = 0, high = 0;
                for (; *at && *at != '-'; ++at)
                    low = low << 4 | std::uintptr_t(*at <= '9' ? *at - '0' : *at - 'a' + 10);
                for (at += *at ? 1 : 0; *at && *at != ' '; ++at)
                    high = high << 4 | std::uintptr_t(*at <= '9' ? *at - '0' : *at - 'a' + 10);
                if (address >= low && address < high) {
                    // The path begins at the first '/' or '[' after the
                    // five fields.
                    const char* path = at;
                    for (int field = 0; field < 4 && *path; ++path)
                        if (*path == ' ' && path[1] != ' ')
                            ++field;
                    while (*path == ' ')
                        ++path;
                    const char* base = std::strrchr(path, '/');
                    base = base ? base + 1 : path;
                    if (*base) {
                        size_t length = std::strlen(base);
                        length = length < size - 1 ? length : size - 1;
                        std::memcpy(name, base, length);
                        name[length] = '\0';
                        found = true;
                    }
                }
            }
            skipping = false;
            start = end + 1;
        }
        if (found)
            break;
        held -= size_t(start - row);
        std::memmove(row, start, held);
        if (held == sizeof row) {
            held = 0;
            skipping = true;
        }
    }
    close(maps);
    return found;
}

const char* nameOf(int signal)
{
    return signal == SIGSEGV ? "SIGSEGV (invalid memory access"
           : signal == SIGBUS ? "SIGBUS (bus error"
                              : "SIGFPE (arithmetic fault";
}

extern "C" void endByDefault(int signal, siginfo_t* info, void* context)
{
    // Only a fault of the processor's is a crash: SIGQUIT, and a signal
    // that a process sent, end the program without a word, as ever.
    if (signal != SIGQUIT && info != nullptr && info->si_code > 0) {
        // A crash inside SDL once the compositor has gone is the loss's:
        // unstable's Mesa crashed in SDL_Flip as weston went, before the
        // watch could say so. The loss's line is the true one.
        if (sdlCall != nullptr)
            endIfWatchedConnectionClosed();
        Line line;
        line.add("zembrolt: crashed");
        const char* call = sdlCall;
        if (call != nullptr && syscall(SYS_gettid) == getpid()) {
            line.add(" inside ");
            line.add(call);
        }
        char library[256];
        if (mappedFile(instructionOf(context), library, sizeof library)) {
            line.add(", in ");
            line.add(library);
        }
        line.add(": ");
        line.add(nameOf(signal));
        line.add(" at ");
        line.addHex(std::uintptr_t(info->si_addr));
        line.add(")\n");
        line.text[line.length] = '\0';
        writeLine(line.text);
    }
    // SA_RESETHAND has put back the default action: raising the signal
    // again ends the process as if no handler had been there.
    raise(signal);
}

}

InSdl::InSdl(const char* call) : outer(sdlCall)
{
    sdlCall = call;
}

InSdl::~InSdl()
{
    sdlCall = outer;
}

void keepFatalSignalsFatal()
{
    stack_t own {};
    own.ss_sp = handlerStack;
    own.ss_size = sizeof handlerStack;
    sigaltstack(&own, nullptr);
    for (int signal : crashSignals)
        handleUnlessTaken(signal, endByDefault, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
}

void leaveFatalSignalsToSdl()
{
    for (int signal : crashSignals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) &&
            current.sa_sigaction == endByDefault) {
            current.sa_handler = SIG_DFL;
            current.sa_flags = 0;
            sigaction(signal, &current, nullptr);
        }
    }
}

void ignoreBrokenPipes()
{
    handleUnlessTaken(SIGPIPE, SIG_IGN, 0);
}
