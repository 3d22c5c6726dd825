// Scripted input for the whole program, linked in front of SDL with
// -Wl,--wrap: the program's own main, Engine and Math run unchanged, and
// only their calls of SDL_PollEvent, SDL_GetKeyState, SDL_UpperBlit,
// SDL_Flip and SDL_Quit pass through here on their way to SDL.
//
// ZEMBROLT_SCRIPT names a file of lines:
//   space FROM TO     Space reads as down in the key snapshots of frames
//                     FROM .. TO-1 (frame n is the n-th SDL_GetKeyState call)
//   quit DRAIN [N]    N quit requests (default 1) are queued for drain DRAIN
//   keys DRAIN        Space key-down and key-up events and a mouse motion
//                     are queued for drain DRAIN
// A drain is one run of SDL_PollEvent calls up to the one that returns 0;
// drains are counted from 0 across both loops of the program.
//
// ZEMBROLT_TRACE names the file that receives one line per call:
//   keys FRAME | blit IMAGE X Y | flip | drain DRAIN | SDL_Quit
// The first flip line also gives the CLOCK_MONOTONIC time at which the
// first frame was presented ("flip at SECONDS"), for the benchmark.
// IMAGE numbers the blitted surfaces in the order first seen (0 is the
// background, 1 the sprite). A run that goes on far longer than any script
// asks for ends with "runaway" and exit status 3.

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <utility>
#include <vector>

extern "C" {
int __real_SDL_PollEvent(SDL_Event* event);
Uint8* __real_SDL_GetKeyState(int* numkeys);
int __real_SDL_UpperBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect);
int __real_SDL_Flip(SDL_Surface* screen);
void __real_SDL_Quit(void);
}

namespace {

const long runawayDrains = 400000;

struct Script {
    std::vector<std::pair<long, long>> spaceFrames;
    std::map<long, std::deque<SDL_Event>> events;
    bool loaded = false;
};

std::FILE* trace;
Script script;
long drain = 0;
long frame = 0;
bool inDrain = false;
std::vector<SDL_Surface*> images;
Uint8 keys[SDLK_LAST];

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
            event.type = SDL_KEYDOWN;
            event.key.state = SDL_PRESSED;
            event.key.keysym.sym = SDLK_SPACE;
            script.events[a].push_back(event);
            event.type = SDL_KEYUP;
            event.key.state = SDL_RELEASED;
            script.events[a].push_back(event);
            std::memset(&event, 0, sizeof event);
            event.type = SDL_MOUSEMOTION;
            event.motion.x = 300;
            event.motion.y = 200;
            script.events[a].push_back(event);
        } else if (line[0] != '#' && line[0] != '\n') {
            std::fprintf(stderr, "scripted SDL: cannot read script line: %s", line);
            std::_Exit(4);
        }
    }
    std::fclose(in);
}

}

extern "C" int __wrap_SDL_PollEvent(SDL_Event* event)
{
    loadScript();
    inDrain = true;
    std::deque<SDL_Event>& queued = script.events[drain];
    if (!queued.empty()) {
        *event = queued.front();
        queued.pop_front();
        return 1;
    }
    if (__real_SDL_PollEvent(event))
        return 1;
    std::fprintf(trace, "drain %ld\n", drain);
    inDrain = false;
    if (++drain > runawayDrains) {
        std::fprintf(trace, "runaway\n");
        std::fflush(trace);
        std::_Exit(3);
    }
    return 0;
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
    std::fprintf(trace, "keys %ld%s\n", frame, inDrain ? " mid-drain" : "");
    ++frame;
    return keys;
}

extern "C" int __wrap_SDL_UpperBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst,
                                    SDL_Rect* dstrect)
{
    loadScript();
    size_t id = 0;
    while (id < images.size() && images[id] != src)
        ++id;
    if (id == images.size())
        images.push_back(src);
    std::fprintf(trace, "blit %zu %d %d%s\n", id, dstrect ? dstrect->x : 0, dstrect ? dstrect->y : 0,
                 dst == SDL_GetVideoSurface() ? "" : " off-screen");
    return __real_SDL_UpperBlit(src, srcrect, dst, dstrect);
}

extern "C" int __wrap_SDL_Flip(SDL_Surface* screen)
{
    loadScript();
    static bool first = true;
    int status = __real_SDL_Flip(screen);
    if (first) {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        std::fprintf(trace, "flip at %.6f\n", double(t.tv_sec) + t.tv_nsec / 1e9);
        first = false;
    } else {
        std::fprintf(trace, "flip\n");
    }
    return status;
}

extern "C" void __wrap_SDL_Quit(void)
{
    loadScript();
    std::fprintf(trace, "SDL_Quit\n");
    std::fflush(trace);
    __real_SDL_Quit();
}
