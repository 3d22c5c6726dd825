// SPDX-License-Identifier: MIT
// The benchmark's driver: how fast the demo draws, against the least SDL
// code that draws the same frame and against the memory floor (FrameCost),
// what a whole run costs (WholeRun), and the costliest bitmaps the bound
// lets through (BoundCost), on each SDL 1.2 implementation.
//
//   frame_bench [--compat DIR] [--frames N]
//
// runs every measurement on the dummy video driver and, when DISPLAY is
// set, in that X server as well, for the installed SDL 1.2 and for the
// library in DIR, and prints the tables, each column named by the SDL that
// it loaded. Each column is measured by a child process of its own
// ("frame_bench --measure"); the instruction counts come from callgrind
// when valgrind is installed. Nothing here asserts a time: the figures are
// for reading.

#include "Bench.h"

#include "Run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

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
        return measureFrames(frames, only);
    guardBenchmark();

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
