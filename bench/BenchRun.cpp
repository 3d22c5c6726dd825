// SPDX-License-Identifier: MIT
// What the benchmarks share: running children and reading what they print.

#include "Bench.h"

#include "Run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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

std::string implementationOf(const std::string& stack)
{
    return stack.empty() ? "SDL 1.2 (not measured)" : stack;
}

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
