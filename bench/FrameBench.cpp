// SPDX-License-Identifier: MIT
// How fast the demo draws, against the least SDL code that draws the same
// frame and against the memory floor, on each SDL 1.2 implementation.
//
//   frame_bench [--compat DIR] [--frames N]
//
// runs every measurement on the dummy video driver and, when DISPLAY is
// set, in that X server as well, for the installed SDL 1.2 and for the
// sdl12-compat library in DIR, and prints one table. Each column is
// measured by a child process of its own ("frame_bench --measure"); the
// instruction counts come from callgrind when valgrind is installed.
// Nothing here asserts a time: the figures are for reading.

#include "Bitmap.h"
#include "Engine.h"
#include "Run.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The frames being compared. Each is a function of its own, kept out of
// line, so that callgrind can count the instructions of each alone.
struct Scene {
    Engine* engine;
    SDL_Surface* screen;
    SDL_Surface* background;  // converted to the display format
    SDL_Surface* sprite;
    SDL_Surface* rawBackground;  // as loaded, not converted
    SDL_Surface* rawSprite;
};

__attribute__((noinline)) void engineFrames(Scene& scene, int frames)
{
    for (int i = 0; i < frames; ++i)
        scene.engine->draw();
}

void blitAndFlip(SDL_Surface* screen, SDL_Surface* background, SDL_Surface* sprite, int frames)
{
    for (int i = 0; i < frames; ++i) {
        SDL_Rect at;
        at.x = 0;
        at.y = 0;
        SDL_BlitSurface(background, nullptr, screen, &at);
        at.x = 580;
        at.y = 50;
        SDL_BlitSurface(sprite, nullptr, screen, &at);
        SDL_Flip(screen);
    }
}

// The same frame with nothing of the program around it: two blits and a
// flip.
__attribute__((noinline)) void leastSdlFrames(Scene& scene, int frames)
{
    blitAndFlip(scene.screen, scene.background, scene.sprite, frames);
}

__attribute__((noinline)) void unconvertedFrames(Scene& scene, int frames)
{
    blitAndFlip(scene.screen, scene.rawBackground, scene.rawSprite, frames);
}

std::vector<char> copyTarget;

__attribute__((noinline)) void memoryFloorFrames(Scene& scene, int frames)
{
    size_t bytes = size_t(scene.screen->pitch) * size_t(scene.screen->h);
    copyTarget.resize(bytes);
    for (int i = 0; i < frames; ++i) {
        SDL_LockSurface(scene.screen);
        std::memcpy(copyTarget.data(), scene.screen->pixels, bytes);
        SDL_UnlockSurface(scene.screen);
        asm volatile("" : : "r"(copyTarget.data()) : "memory");
    }
}

void setUpScene(Scene& scene, Engine& engine)
{
    engine.init();
    scene.engine = &engine;
    scene.screen = SDL_GetVideoSurface();
    scene.rawBackground = SDL_LoadBMP("bg.bmp");
    scene.rawSprite = SDL_LoadBMP("pleft.bmp");
    scene.background = SDL_DisplayFormat(scene.rawBackground);
    scene.sprite = SDL_DisplayFormat(scene.rawSprite);
    SDL_SetColorKey(scene.sprite, SDL_SRCCOLORKEY | SDL_RLEACCEL,
                    SDL_MapRGB(scene.sprite->format, 255, 0, 255));
    SDL_SetColorKey(scene.rawSprite, SDL_SRCCOLORKEY | SDL_RLEACCEL,
                    SDL_MapRGB(scene.rawSprite->format, 255, 0, 255));
}

typedef void (*Frames)(Scene&, int);

// Measures in the current directory, which holds the bitmaps, and prints
// key=value lines for the driver.
int measure(int frames, const char* only)
{
    Engine engine;
    Scene scene;
    setUpScene(scene, engine);
    const struct {
        const char* name;
        Frames run;
    } kinds[] = {{"engine", engineFrames},
                 {"least", leastSdlFrames},
                 {"unconverted", unconvertedFrames},
                 {"memcpy", memoryFloorFrames}};
    if (only) {
        // One kind, for callgrind to count.
        for (const auto& kind : kinds)
            if (std::strcmp(kind.name, only) == 0)
                kind.run(scene, frames);
        return 0;
    }
    // Warm up, then alternate the kinds in rounds, timing each frame, so
    // that drift in the machine's speed falls on all of them alike.
    for (const auto& kind : kinds)
        kind.run(scene, 20);
    std::map<std::string, std::vector<double>> times;
    const int rounds = 10;
    for (int round = 0; round < rounds; ++round)
        for (const auto& kind : kinds)
            for (int i = 0; i < frames / rounds; ++i) {
                double start = monotonicSeconds();
                kind.run(scene, 1);
                times[kind.name].push_back((monotonicSeconds() - start) * 1e6);
            }
    const SDL_version* version = SDL_Linked_Version();
    char driver[64] = "?";
    SDL_VideoDriverName(driver, sizeof driver);
    std::printf("sdl=%d.%d.%d\ndriver=%s\n", version->major, version->minor, version->patch,
                driver);
    for (const auto& kind : kinds)
        std::printf("%s=%.1f\n", kind.name, median(times[kind.name]));
    return 0;
}

struct Column {
    std::string title;
    std::map<std::string, std::string> values;
};

std::map<std::string, std::string> parseValues(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// Runs a command line through the shell, returning what it printed on
// stdout and stderr together.
std::string capture(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, got);
        pclose(pipe);
    }
    return out;
}

std::string environmentFor(const std::string& compat, const std::string& driver)
{
    std::string env = "SDL_VIDEODRIVER=" + driver;
    if (!compat.empty())
        env += " LD_LIBRARY_PATH='" + compat + "'";
    return env;
}

// Instructions that callgrind counts inside one kind of frame.
long long countInstructions(const std::string& self, const std::string& dir,
                            const std::string& env, const char* kind, int frames)
{
    std::string functions = std::string(kind) == "engine" ? "*engineFrames*" : "*leastSdlFrames*";
    std::string out = capture("cd '" + dir + "' && env " + env +
                              " valgrind --tool=callgrind --callgrind-out-file=/dev/null"
                              " --toggle-collect='" + functions + "' '" + self +
                              "' --measure --frames " + std::to_string(frames) + " --only " +
                              kind);
    // SDL2 may fork helpers, each reporting a count of its own (0): the
    // program's is the largest.
    long long count = -1;
    for (size_t at = out.find("Collected :"); at != std::string::npos;
         at = out.find("Collected :", at + 1))
        count = std::max(count, std::atoll(out.c_str() + at + 11));
    if (count <= 0)
        std::fprintf(stderr, "callgrind gave no count for %s frames:\n%s\n", kind,
                     out.substr(out.size() > 2000 ? out.size() - 2000 : 0).c_str());
    return count;
}

// One run of the real main through the script shim, with bg.bmp and
// pleft.bmp already in dir and its input scripted: milliseconds from exec
// to the first frame presented (or to the exit, when set-up fails), peak
// resident MiB, and the exit status.
struct SetupCost {
    double milliseconds = 0;
    double peakMiB = 0;
    int status = -1;
};

SetupCost runScripted(const std::string& scripted, const std::string& dir,
                      const std::string& compat, const std::string& driver,
                      const std::string& script)
{
    writeFile(dir + "/script", script);
    double start = monotonicSeconds();
    Child child = startProgram(scripted, dir,
                               {{"SDL_VIDEODRIVER", driver},
                                {"LD_LIBRARY_PATH", compat},
                                {"ZEMBROLT_SCRIPT", dir + "/script"},
                                {"ZEMBROLT_TRACE", dir + "/trace"}});
    RunResult run = finishProgram(child, 120);
    double end = monotonicSeconds();
    SetupCost cost;
    cost.status = run.exited ? run.status : -1;
    cost.peakMiB = run.peakMiB;
    std::string trace = readFile(dir + "/trace");
    const std::string firstFlip = "SDL_Flip s0 at ";
    size_t at = trace.find(firstFlip);
    cost.milliseconds =
        ((at != std::string::npos ? std::atof(trace.c_str() + at + firstFlip.size()) : end) -
         start) * 1e3;
    return cost;
}

// The costliest bitmaps inside the program's bounds, each given as both
// files: set-up time and peak memory of the whole program on each SDL.
void boundCosts(const std::string& scripted,
                const std::vector<std::pair<std::string, std::string>>& libraries)
{
    const int width = 4096, height = 3072;
    auto alternating = [](int x, int y) { return (x + y) % 2 ? keyColor : Rgb{60, 120, 180}; };
    auto alternatingIndex = [](int x, int y) { return (x + y) % 2; };
    const std::vector<Rgb> twoColours{{60, 120, 180}, keyColor};
    struct Kind {
        const char* name;
        std::function<std::string()> bytes;
    };
    const Kind kinds[] = {
        {"4096 x 3072, 32-bit, every other pixel keyed",
         [&] { return bmpAtDepth(32, width, height, {}, alternatingIndex, alternating); }},
        {"4096 x 3072, 1-bit, every other pixel keyed",
         [&] { return bmpAtDepth(1, width, height, twoColours, alternatingIndex, alternating); }},
        {"16383 x 768, 8-bit",
         [&] { return bmpAtDepth(8, 16383, 768, twoColours, alternatingIndex, alternating); }},
        {"4096 x 3072, run-length, no runs",
         [&] { return bmpRunLength8(width, height, std::string("\0\1", 2)); }},
        {"4096 x 3072, run-length, one-pixel runs",
         [&] {
             std::string runs;
             for (int y = 0; y < height; ++y) {
                 for (int x = 0; x < width; ++x)
                     runs += std::string(1, '\1') + char(x % 2);
                 runs += std::string("\0\0", 2);
             }
             return bmpRunLength8(width, height, runs + std::string("\0\1", 2));
         }},
    };
    std::printf("\nThe costliest bitmaps the program takes, as both files (dummy driver):\n\n");
    std::printf("| %-44s | %-20s | %6s | %14s | %14s |\n", "bitmap", "SDL", "status",
                "set-up, ms", "peak, MiB");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(22, '-').c_str(),
                std::string(8, '-').c_str(), std::string(16, '-').c_str(),
                std::string(16, '-').c_str());
    std::string dir = makeTempDir();
    for (const Kind& kind : kinds) {
        std::string bytes = kind.bytes();
        writeFile(dir + "/bg.bmp", bytes);
        writeFile(dir + "/pleft.bmp", bytes);
        for (const auto& library : libraries) {
            std::vector<double> times, peaks;
            int status = -1;
            for (int run = 0; run < 3; ++run) {
                SetupCost cost =
                    runScripted(scripted, dir, library.second, "dummy", "quit 0\nquit 1\n");
                times.push_back(cost.milliseconds);
                peaks.push_back(cost.peakMiB);
                status = cost.status;
            }
            std::printf("| %-44s | %-20s | %6d | %14.0f | %14.0f |\n", kind.name,
                        library.first.c_str(), status, median(times),
                        *std::max_element(peaks.begin(), peaks.end()));
        }
    }
    removeTree(dir);
}

// Start-up and a whole run of the real main: Space at once, a quit after
// the landing; time from exec to the first frame presented, and peak
// resident memory.
void wholeRun(const std::string& scripted, const std::string& dir, const std::string& compat,
              const std::string& driver, Column& column)
{
    std::vector<double> startups;
    double peak = 0;
    for (int run = 0; run < 5; ++run) {
        SetupCost cost = runScripted(scripted, dir, compat, driver, "space 0 1\nquit 691\n");
        startups.push_back(cost.milliseconds);
        peak = std::max(peak, cost.peakMiB);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", median(startups));
    column.values["startup"] = text;
    std::snprintf(text, sizeof text, "%.1f", peak);
    column.values["rss"] = text;
}

// What a measuring child reported it had loaded: "classic SDL 1.2.15" or
// "sdl12-compat 1.2.N" (sdl12-compat numbers itself from 1.2.50 on).
std::string implementationOf(const std::string& version)
{
    if (version.empty())
        return "SDL 1.2 (not measured)";
    int patch = std::atoi(version.substr(version.rfind('.') + 1).c_str());
    return (patch >= 50 ? "sdl12-compat " : "classic SDL ") + version;
}

double number(const Column& column, const char* key)
{
    auto it = column.values.find(key);
    return it == column.values.end() ? 0 : std::atof(it->second.c_str());
}

}

int main(int argc, char* argv[])
{
    std::string compat;
    int frames = 2000;
    const char* only = nullptr;
    bool measuring = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--measure")
            measuring = true;
        else if (arg == "--compat" && i + 1 < argc)
            compat = argv[++i];
        else if (arg == "--frames" && i + 1 < argc)
            frames = std::max(10, std::atoi(argv[++i]));
        else if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
        else {
            std::fprintf(stderr, "usage: frame_bench [--compat DIR] [--frames N]\n");
            return 2;
        }
    }
    if (measuring)
        return measure(frames, only);

    char selfPath[4096];
    ssize_t length = readlink("/proc/self/exe", selfPath, sizeof selfPath - 1);
    if (length <= 0)
        return 1;
    selfPath[length] = '\0';
    std::string self = selfPath;
    std::string dir = makeTempDir();
    copyFile(ZEMBROLT_DATA_DIR "/bg.bmp", dir + "/bg.bmp");
    copyFile(ZEMBROLT_DATA_DIR "/pleft.bmp", dir + "/pleft.bmp");
    bool haveValgrind = !capture("command -v valgrind").empty();

    std::vector<std::string> drivers{"dummy"};
    if (std::getenv("DISPLAY") && *std::getenv("DISPLAY"))
        drivers.push_back("x11");
    // Each library is named by what a child that loads it reports.
    std::vector<std::pair<std::string, std::string>> libraries{{"", ""}};
    if (!compat.empty())
        libraries.push_back({"", compat});

    std::vector<Column> columns;
    for (const auto& driver : drivers)
        for (auto& library : libraries) {
            Column column;
            std::fprintf(stderr, "measuring %s on %s ...\n",
                         library.second.empty() ? "the installed SDL 1.2" : library.second.c_str(),
                         driver.c_str());
            std::string env = environmentFor(library.second, driver);
            column.values = parseValues(capture("cd '" + dir + "' && env " + env + " '" + self +
                                                "' --measure --frames " +
                                                std::to_string(frames)));
            if (library.first.empty())
                library.first = implementationOf(column.values["sdl"]);
            column.title = library.first + ", " + driver;
            if (haveValgrind && driver == "dummy") {
                long long engine = countInstructions(self, dir, env, "engine", 200);
                long long least = countInstructions(self, dir, env, "least", 200);
                if (engine > 0 && least > 0) {
                    char text[32];
                    std::snprintf(text, sizeof text, "%.4f", double(engine) / double(least));
                    column.values["ir_ratio"] = text;
                    column.values["ir_engine"] = std::to_string(engine / 200);
                    column.values["ir_least"] = std::to_string(least / 200);
                }
            }
#ifdef ZEMBROLT_SCRIPTED
            wholeRun(ZEMBROLT_SCRIPTED, dir, library.second, driver, column);
#endif
            columns.push_back(column);
        }
    removeTree(dir);

    auto row = [&](const char* label, const std::function<std::string(const Column&)>& cell) {
        std::printf("| %-46s |", label);
        for (const Column& column : columns)
            std::printf(" %26s |", cell(column).c_str());
        std::printf("\n");
    };
    auto value = [](const char* key) {
        return [key](const Column& c) {
            auto it = c.values.find(key);
            return it == c.values.end() ? std::string("-") : it->second;
        };
    };
    auto ratio = [](const char* top, const char* bottom) {
        return [top, bottom](const Column& c) {
            double b = number(c, bottom);
            if (b <= 0)
                return std::string("-");
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", number(c, top) / b);
            return std::string(text);
        };
    };
    auto fps = [](const Column& c) {
        double us = number(c, "engine");
        char text[32];
        std::snprintf(text, sizeof text, "%.0f", us > 0 ? 1e6 / us : 0.0);
        return std::string(text);
    };
    std::printf("| %-46s |", "");
    for (const Column& column : columns)
        std::printf(" %26s |", column.title.c_str());
    std::printf("\n|%s|", std::string(48, '-').c_str());
    for (size_t i = 0; i < columns.size(); ++i)
        std::printf("%s|", std::string(28, '-').c_str());
    std::printf("\n");
    row("SDL version", value("sdl"));
    row("video driver", value("driver"));
    row("Engine::draw, median us per frame", value("engine"));
    row("Engine::draw, frames per second", fps);
    row("least SDL frame (2 blits + flip), us", value("least"));
    row("program overhead: draw / least (time)", ratio("engine", "least"));
    row("program overhead: draw / least (instructions)", value("ir_ratio"));
    row("instructions per frame: draw", value("ir_engine"));
    row("instructions per frame: least", value("ir_least"));
    row("memcpy of the display surface, us", value("memcpy"));
    row("least frame / memcpy", ratio("least", "memcpy"));
    row("frame without display-format conversion, us", value("unconverted"));
    row("unconverted / converted frame", ratio("unconverted", "least"));
    row("process start to first frame, ms", value("startup"));
    row("peak resident memory of a whole run, MiB", value("rss"));
#ifdef ZEMBROLT_SCRIPTED
    boundCosts(ZEMBROLT_SCRIPTED, libraries);
#endif
    return 0;
}
