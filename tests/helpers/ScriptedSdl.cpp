// SPDX-License-Identifier: MIT
// The SDL seam of the whole-program test, linked in front of SDL with
// -Wl,--wrap: the program's own main, Engine and Math run unchanged, and
// every SDL call they make (and their atexit) passes through here on its
// way to SDL, which is traced with its arguments. Input is scripted.
//
// ZEMBROLT_SCRIPT names a file of lines:
//   space FROM TO     Space reads as down in the key snapshots of frames
//                     FROM .. TO-1 (frame n is the n-th SDL_GetKeyState call)
//   quit DRAIN [N]    N quit requests (default 1) are queued for drain DRAIN
//   keys DRAIN        Space key-down and key-up events and a mouse motion
//                     are queued for drain DRAIN
//   escape DRAIN      Escape and q key-down and key-up events are queued
//                     for drain DRAIN
//   expose DRAIN      an SDL_VIDEOEXPOSE event is queued for drain DRAIN
//                     (a window uncovered)
//   signal DRAIN      SIGTERM is raised as drain DRAIN starts
//   raise CALL        SIGTERM is raised as the first call of CALL (a
//                     set-up call: SDL_SetVideoMode, SDL_SetColorKey...)
//                     is made
//   pause CALL        the first call of CALL waits, asleep, until the FIFO
//                     that ZEMBROLT_RELEASE names is opened for writing;
//                     the trace says "paused in CALL" first
//   full N            the next N calls of SDL_PushEvent fail, as with a
//                     full queue
//   fail CALL         the first call of CALL fails as SDL's own failure
//                     would (SDL_LoadBMP_RW: the stream closed, NULL, an
//                     error set; SDL_Init: -1, an error set, as where no
//                     video driver starts); the trace says "failed CALL"
//   driver NAME       SDL_VideoDriverName gives NAME (SDL's driver runs on)
//   ticks DRAIN MS    SDL_GetTicks gives MS once drain DRAIN has ended, up
//                     to the next such line; before the first, 0: the clock
//                     stands still unless the script moves it
// A drain is one run of SDL_PollEvent calls up to the one that returns 0;
// drains are counted from 0 across both loops of the program.
//
// ZEMBROLT_TRACE names the file that receives one line per call, e.g.
//   atexit SDL_Quit              (SDL_Quit registered with atexit)
//   handlers before SDL_Init: SIGINT SIGTERM SIGQUIT
//   X handlers before SDL_Init: error io
//   SDL_Init 0x20
//   after SDL_Init 0x0 on SDL 1.2.15: SIGQUIT SIGSEGV   (the crash signals
//                                  whose handler that SDL_Init(0) changed)
//   ignored after SDL_Init 0x0: SIGQUIT   (the crash signals left ignored)
//   SDL_WM_SetCaption "Zembrolt" "Zembrolt"
//   presentation SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
//                                (where either is set as the mode is set)
//   SDL_SetVideoMode 640 480 32 0x40000001 -> s0
//   SDL_ShowCursor 0
//   SDL_AllocRW -> r0            (a stream of the program's own)
//   SDL_RWFromConstMem 1234 -> r0   (or SDL's over so many bytes in memory)
//   SDL_LoadBMP_RW r0 921654 1 -> s1   (the stream holds so many bytes)
//   SDL_DisplayFormat s1 -> s2
//   SDL_FreeSurface s1
//   SDL_MapRGB s4 255 0 255 -> 0xff00ff
//   SDL_SetColorKey s4 0x5000 0xff00ff
//   SDL_UpperBlit s2 null s0 0 0
//   SDL_Flip s0
//   SDL_PollEvent -> 12          (an event, by its type)
//   SDL_PollEvent -> 0 drain 7   (the call that ends drain 7)
//   SDL_GetKeyState null
//   exit handlers                (the program's exit handlers have begun)
//   SDL_Quit
// Surfaces are named s0, s1, ... and streams r0, r1, ... in the order that
// SDL returns them; a freed surface loses its name. The first flip line
// also gives the monotonic time at which the first frame was presented
// ("SDL_Flip s0 at SECONDS"), for the benchmark. A run that goes on far
// longer than any script asks for ends with "runaway" and exit status 3.

#include "Run.h"

#include <SDL.h>
#ifdef ZEMBROLT_WITH_X11
#include <X11/Xlib.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
int __real_atexit(void (*function)(void));
int __real_SDL_Init(Uint32 flags);
void __real_SDL_WM_SetCaption(const char* title, const char* icon);
SDL_Surface* __real_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags);
int __real_SDL_ShowCursor(int toggle);
SDL_RWops* __real_SDL_RWFromFile(const char* file, const char* mode);
SDL_RWops* __real_SDL_AllocRW(void);
SDL_RWops* __real_SDL_RWFromConstMem(const void* memory, int size);
SDL_Surface* __real_SDL_LoadBMP_RW(SDL_RWops* src, int freesrc);
SDL_Surface* __real_SDL_DisplayFormat(SDL_Surface* surface);
void __real_SDL_FreeSurface(SDL_Surface* surface);
Uint32 __real_SDL_MapRGB(const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b);
int __real_SDL_SetColorKey(SDL_Surface* surface, Uint32 flag, Uint32 key);
int __real_SDL_UpperBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect);
int __real_SDL_Flip(SDL_Surface* screen);
int __real_SDL_PollEvent(SDL_Event* event);
int __real_SDL_PushEvent(SDL_Event* event);
Uint8* __real_SDL_GetKeyState(int* numkeys);
void __real_SDL_Quit(void);
void __wrap_SDL_Quit(void);
char* __real_SDL_VideoDriverName(char* name, int length);
}

namespace {

const long runawayDrains = 400000;

struct Script {
    std::vector<std::pair<long, long>> spaceFrames;
    std::map<long, std::deque<SDL_Event>> events;
    std::vector<long> signalDrains;
    std::vector<std::string> raisingCalls;
    std::vector<std::string> pausingCalls;
    std::vector<std::string> failingCalls;
    long failingPushes = 0;
    std::string driver;  // the name SDL_VideoDriverName gives, if set
    std::map<long, Uint32> ticks;  // SDL_GetTicks once the drain has ended
    bool loaded = false;
};

std::FILE* trace;
Script script;
long drain = 0;
long frame = 0;
Uint8 keys[SDLK_LAST];

std::map<const void*, std::string> names;
int surfaces = 0;
int streams = 0;

std::string nameNew(const void* thing, char kind)
{
    if (!thing)
        return "null";
    std::string name = kind + std::to_string(kind == 's' ? surfaces++ : streams++);
    names[thing] = name;
    return name;
}

std::string nameOf(const void* thing)
{
    if (!thing)
        return "null";
    auto it = names.find(thing);
    return it == names.end() ? "unknown" : it->second;
}

// The surface whose pixel format this is.
std::string formatOwner(const SDL_PixelFormat* format)
{
    for (const auto& entry : names)
        if (entry.second[0] == 's' &&
            static_cast<const SDL_Surface*>(entry.first)->format == format)
            return entry.second;
    return "unknown";
}

// A key-down and a key-up of key, queued for a drain.
void queueKeyPress(std::deque<SDL_Event>& queue, SDLKey key)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    queue.push_back(event);
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    queue.push_back(event);
}

void loadScript()
{
    if (script.loaded)
        return;
    script.loaded = true;
    const char* tracePath = std::getenv("ZEMBROLT_TRACE");
    trace = tracePath ? std::fopen(tracePath, "w") : nullptr;
    if (!trace) {
        std::fprintf(stderr, "scripted SDL: set ZEMBROLT_TRACE to a writable file\n");
        std::_Exit(4);
    }
    const char* scriptPath = std::getenv("ZEMBROLT_SCRIPT");
    std::FILE* in = scriptPath ? std::fopen(scriptPath, "r") : nullptr;
    if (!in)
        return;
    char word[16];
    long a, b;
    char line[128];
    while (std::fgets(line, sizeof line, in)) {
        int fields = std::sscanf(line, "%15s %ld %ld", word, &a, &b);
        SDL_Event event;
        std::memset(&event, 0, sizeof event);
        if (fields == 3 && std::strcmp(word, "space") == 0) {
            script.spaceFrames.emplace_back(a, b);
        } else if (fields >= 2 && std::strcmp(word, "quit") == 0) {
            event.type = SDL_QUIT;
            for (long n = fields == 3 ? b : 1; n > 0; --n)
                script.events[a].push_back(event);
        } else if (fields == 2 && std::strcmp(word, "keys") == 0) {
            queueKeyPress(script.events[a], SDLK_SPACE);
            event.type = SDL_MOUSEMOTION;
            event.motion.x = 300;
            event.motion.y = 200;
            script.events[a].push_back(event);
        } else if (fields == 2 && std::strcmp(word, "expose") == 0) {
            event.type = SDL_VIDEOEXPOSE;
            script.events[a].push_back(event);
        } else if (fields == 2 && std::strcmp(word, "signal") == 0) {
            script.signalDrains.push_back(a);
        } else if (std::strcmp(word, "raise") == 0 || std::strcmp(word, "pause") == 0 ||
                   std::strcmp(word, "fail") == 0) {
            char call[32];
            if (std::sscanf(line, "%*s %31s", call) == 1)
                (word[0] == 'r'   ? script.raisingCalls
                 : word[0] == 'p' ? script.pausingCalls
                                  : script.failingCalls)
                    .push_back(call);
        } else if (std::strcmp(word, "driver") == 0) {
            char name[32];
            if (std::sscanf(line, "%*s %31s", name) == 1)
                script.driver = name;
        } else if (fields == 3 && std::strcmp(word, "ticks") == 0) {
            script.ticks[a] = Uint32(b);
        } else if (fields == 2 && std::strcmp(word, "full") == 0) {
            script.failingPushes = a;
        } else if (fields == 2 && std::strcmp(word, "escape") == 0) {
            // Keys that some programs quit on: Escape and q, pressed and
            // released.
            for (SDLKey key : {SDLK_ESCAPE, SDLK_q})
                queueKeyPress(script.events[a], key);
        } else if (line[0] != '#' && line[0] != '\n') {
            std::fprintf(stderr, "scripted SDL: cannot read script line: %s", line);
            std::_Exit(4);
        }
    }
    std::fclose(in);
}

// Raises SIGTERM at the first call of a function the script names, or
// waits there until released.
void raiseIn(const char* call)
{
    for (std::string& named : script.pausingCalls)
        if (named == call) {
            named.clear();
            std::fprintf(trace, "paused in %s\n", call);
            std::fflush(trace);
            // Asleep in the kernel, with no CPU time gained, as a program
            // that waits on a display is.
            const char* release = std::getenv("ZEMBROLT_RELEASE");
            int fd = release ? open(release, O_RDONLY | O_CLOEXEC) : -1;
            if (fd >= 0)
                close(fd);
        }
    for (std::string& named : script.raisingCalls)
        if (named == call) {
            named.clear();
            std::fprintf(trace, "raise SIGTERM in %s\n", call);
            std::fflush(trace);
            raise(SIGTERM);
        }
}

// Whether the script makes this call of a function fail: its first.
bool failsHere(const char* call)
{
    for (std::string& named : script.failingCalls)
        if (named == call) {
            named.clear();
            std::fprintf(trace, "failed %s\n", call);
            return true;
        }
    return false;
}

void markExitHandlers()
{
    std::fprintf(trace, "exit handlers\n");
    std::fflush(trace);
}

}

extern "C" int __wrap_atexit(void (*function)(void))
{
    // Runtimes linked into the program (the sanitizers') register handlers
    // of their own before anything is set up: those pass straight through.
    if (function != __wrap_SDL_Quit)
        return __real_atexit(function);
    loadScript();
    std::fprintf(trace, "atexit SDL_Quit\n");
    int status = __real_atexit(function);
    // Registered after the program's handler, so it runs just before it.
    __real_atexit(markExitHandlers);
    return status;
}

extern "C" int __wrap_SDL_Init(Uint32 flags)
{
    loadScript();
    // The signals that have a handler by now: classic SDL puts its own in
    // for each one that still has the default action.
    std::fprintf(trace, "handlers before SDL_Init:");
    for (auto named : {std::make_pair(SIGINT, "SIGINT"), std::make_pair(SIGTERM, "SIGTERM"),
                       std::make_pair(SIGQUIT, "SIGQUIT")}) {
        struct sigaction current {};
        if (sigaction(named.first, nullptr, &current) == 0 && current.sa_handler != SIG_DFL &&
            current.sa_handler != SIG_IGN)
            std::fprintf(trace, " %s", named.second);
    }
    std::fprintf(trace, "\n");
#ifdef ZEMBROLT_WITH_X11
    // The X library's handlers, each read by putting the default in and
    // seeing what comes back, then put back.
    std::fprintf(trace, "X handlers before SDL_Init:");
    XErrorHandler error = XSetErrorHandler(nullptr);
    if (XSetErrorHandler(error) != error && error != nullptr)
        std::fprintf(trace, " error");
    XIOErrorHandler io = XSetIOErrorHandler(nullptr);
    if (XSetIOErrorHandler(io) != io && io != nullptr)
        std::fprintf(trace, " io");
    std::fprintf(trace, "\n");
#endif
    std::fprintf(trace, "SDL_Init 0x%x\n", unsigned(flags));
    if (failsHere("SDL_Init")) {
        SDL_SetError("No available video device");
        return -1;
    }
    const std::pair<int, const char*> crashSignals[] = {
        {SIGQUIT, "SIGQUIT"}, {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}};
    void (*before[4])(int) = {};
    for (int i = 0; i < 4; ++i) {
        struct sigaction current {};
        sigaction(crashSignals[i].first, nullptr, &current);
        before[i] = current.sa_handler;
    }
    int status = __real_SDL_Init(flags);
    if (flags == 0) {
        // Which crash signals SDL took in this call, and which SDL it is:
        // classic SDL puts its handler in for each one left at the default.
        const SDL_version* version = SDL_Linked_Version();
        std::fprintf(trace, "after SDL_Init 0x0 on SDL %d.%d.%d:", version->major, version->minor,
                     version->patch);
        for (int i = 0; i < 4; ++i) {
            struct sigaction current {};
            if (sigaction(crashSignals[i].first, nullptr, &current) == 0 &&
                current.sa_handler != before[i])
                std::fprintf(trace, " %s", crashSignals[i].second);
        }
        std::fprintf(trace, "\nignored after SDL_Init 0x0:");
        for (int i = 0; i < 4; ++i) {
            struct sigaction current {};
            if (sigaction(crashSignals[i].first, nullptr, &current) == 0 &&
                !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN)
                std::fprintf(trace, " %s", crashSignals[i].second);
        }
        std::fprintf(trace, "\n");
    }
    return status;
}

extern "C" char* __wrap_SDL_VideoDriverName(char* name, int length)
{
    loadScript();
    if (script.driver.empty() || !name || length <= 0)
        return __real_SDL_VideoDriverName(name, length);
    std::snprintf(name, size_t(length), "%s", script.driver.c_str());
    return name;
}

extern "C" void __wrap_SDL_WM_SetCaption(const char* title, const char* icon)
{
    loadScript();
    raiseIn("SDL_WM_SetCaption");
    std::fprintf(trace, "SDL_WM_SetCaption \"%s\" \"%s\"\n", title ? title : "(null)",
                 icon ? icon : "(null)");
    __real_SDL_WM_SetCaption(title, icon);
}

extern "C" SDL_Surface* __wrap_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    loadScript();
    raiseIn("SDL_SetVideoMode");
    // How sdl12-compat is to present, where anyone has said.
    const char* renderer = std::getenv("SDL_RENDER_DRIVER");
    const char* acceleration = std::getenv("SDL_FRAMEBUFFER_ACCELERATION");
    if (renderer || acceleration)
        std::fprintf(trace, "presentation SDL_RENDER_DRIVER=%s SDL_FRAMEBUFFER_ACCELERATION=%s\n",
                     renderer ? renderer : "unset", acceleration ? acceleration : "unset");
    SDL_Surface* screen = __real_SDL_SetVideoMode(width, height, bpp, flags);
    std::fprintf(trace, "SDL_SetVideoMode %d %d %d 0x%x -> %s\n", width, height, bpp,
                 unsigned(flags), nameNew(screen, 's').c_str());
    return screen;
}

extern "C" int __wrap_SDL_ShowCursor(int toggle)
{
    loadScript();
    raiseIn("SDL_ShowCursor");
    std::fprintf(trace, "SDL_ShowCursor %d\n", toggle);
    return __real_SDL_ShowCursor(toggle);
}

extern "C" SDL_RWops* __wrap_SDL_RWFromFile(const char* file, const char* mode)
{
    loadScript();
    SDL_RWops* stream = __real_SDL_RWFromFile(file, mode);
    std::fprintf(trace, "SDL_RWFromFile \"%s\" \"%s\" -> %s\n", file, mode,
                 nameNew(stream, 'r').c_str());
    return stream;
}

extern "C" SDL_RWops* __wrap_SDL_RWFromConstMem(const void* memory, int size)
{
    loadScript();
    SDL_RWops* stream = __real_SDL_RWFromConstMem(memory, size);
    std::fprintf(trace, "SDL_RWFromConstMem %d -> %s\n", size, nameNew(stream, 'r').c_str());
    return stream;
}

extern "C" SDL_RWops* __wrap_SDL_AllocRW(void)
{
    loadScript();
    SDL_RWops* stream = __real_SDL_AllocRW();
    std::fprintf(trace, "SDL_AllocRW -> %s\n", nameNew(stream, 'r').c_str());
    return stream;
}

extern "C" SDL_Surface* __wrap_SDL_LoadBMP_RW(SDL_RWops* src, int freesrc)
{
    loadScript();
    std::string stream = nameOf(src);
    if (failsHere("SDL_LoadBMP_RW")) {
        if (freesrc)
            SDL_RWclose(src);
        SDL_SetError("scripted failure");
        return nullptr;
    }
    // The stream's size, seen from its end and put back.
    const int at = SDL_RWtell(src), size = SDL_RWseek(src, 0, RW_SEEK_END);
    SDL_RWseek(src, at, RW_SEEK_SET);
    SDL_Surface* image = __real_SDL_LoadBMP_RW(src, freesrc);
    std::fprintf(trace, "SDL_LoadBMP_RW %s %d %d -> %s\n", stream.c_str(), size, freesrc,
                 nameNew(image, 's').c_str());
    return image;
}

extern "C" SDL_Surface* __wrap_SDL_DisplayFormat(SDL_Surface* surface)
{
    loadScript();
    raiseIn("SDL_DisplayFormat");
    SDL_Surface* converted = __real_SDL_DisplayFormat(surface);
    std::fprintf(trace, "SDL_DisplayFormat %s -> %s\n", nameOf(surface).c_str(),
                 nameNew(converted, 's').c_str());
    return converted;
}

extern "C" void __wrap_SDL_FreeSurface(SDL_Surface* surface)
{
    loadScript();
    std::fprintf(trace, "SDL_FreeSurface %s\n", nameOf(surface).c_str());
    names.erase(surface);
    __real_SDL_FreeSurface(surface);
}

extern "C" Uint32 __wrap_SDL_MapRGB(const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b)
{
    loadScript();
    Uint32 pixel = __real_SDL_MapRGB(format, r, g, b);
    std::fprintf(trace, "SDL_MapRGB %s %d %d %d -> 0x%x\n", formatOwner(format).c_str(), r, g, b,
                 unsigned(pixel));
    return pixel;
}

extern "C" int __wrap_SDL_SetColorKey(SDL_Surface* surface, Uint32 flag, Uint32 key)
{
    loadScript();
    raiseIn("SDL_SetColorKey");
    std::fprintf(trace, "SDL_SetColorKey %s 0x%x 0x%x\n", nameOf(surface).c_str(),
                 unsigned(flag), unsigned(key));
    return __real_SDL_SetColorKey(surface, flag, key);
}

extern "C" int __wrap_SDL_UpperBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst,
                                    SDL_Rect* dstrect)
{
    loadScript();
    raiseIn("SDL_UpperBlit");
    std::fprintf(trace, "SDL_UpperBlit %s %s %s", nameOf(src).c_str(), srcrect ? "rect" : "null",
                 nameOf(dst).c_str());
    if (dstrect)
        std::fprintf(trace, " %d %d\n", dstrect->x, dstrect->y);
    else
        std::fprintf(trace, " null\n");
    return __real_SDL_UpperBlit(src, srcrect, dst, dstrect);
}

extern "C" int __wrap_SDL_Flip(SDL_Surface* screen)
{
    loadScript();
    static bool first = true;
    int status = __real_SDL_Flip(screen);
    if (first)
        std::fprintf(trace, "SDL_Flip %s at %.6f\n", nameOf(screen).c_str(), monotonicSeconds());
    else
        std::fprintf(trace, "SDL_Flip %s\n", nameOf(screen).c_str());
    first = false;
    return status;
}

extern "C" int __wrap_SDL_PollEvent(SDL_Event* event)
{
    loadScript();
    static long signalledDrain = -1;
    for (long at : script.signalDrains)
        if (at == drain && signalledDrain != drain) {
            signalledDrain = drain;
            std::fprintf(trace, "raise SIGTERM\n");
            raise(SIGTERM);
        }
    std::deque<SDL_Event>& queued = script.events[drain];
    if (!queued.empty()) {
        *event = queued.front();
        queued.pop_front();
        std::fprintf(trace, "SDL_PollEvent -> %d\n", event->type);
        return 1;
    }
    if (__real_SDL_PollEvent(event)) {
        std::fprintf(trace, "SDL_PollEvent -> %d\n", event->type);
        return 1;
    }
    std::fprintf(trace, "SDL_PollEvent -> 0 drain %ld\n", drain);
    if (++drain > runawayDrains) {
        std::fprintf(trace, "runaway\n");
        std::fflush(trace);
        std::_Exit(3);
    }
    return 0;
}

extern "C" int __wrap_SDL_PushEvent(SDL_Event* event)
{
    loadScript();
    if (script.failingPushes > 0) {
        --script.failingPushes;
        std::fprintf(trace, "SDL_PushEvent %d -> full\n", event->type);
        return -1;
    }
    std::fprintf(trace, "SDL_PushEvent %d\n", event->type);
    return __real_SDL_PushEvent(event);
}

extern "C" Uint8* __wrap_SDL_GetKeyState(int* numkeys)
{
    loadScript();
    Uint8* real = __real_SDL_GetKeyState(numkeys);
    std::memcpy(keys, real, sizeof keys);
    keys[SDLK_SPACE] = 0;
    for (const auto& range : script.spaceFrames)
        if (frame >= range.first && frame < range.second)
            keys[SDLK_SPACE] = 1;
    std::fprintf(trace, "SDL_GetKeyState %s\n", numkeys ? "pointer" : "null");
    ++frame;
    return keys;
}

extern "C" void __wrap_SDL_Quit(void)
{
    loadScript();
    std::fprintf(trace, "SDL_Quit\n");
    std::fflush(trace);
    __real_SDL_Quit();
}

extern "C" Uint32 __wrap_SDL_GetTicks(void)
{
    loadScript();
    // The last line for a drain that has ended (drain counts those ended).
    auto after = script.ticks.lower_bound(drain);
    return after == script.ticks.begin() ? 0 : std::prev(after)->second;
}
