// SPDX-License-Identifier: MIT
// How the program asks sdl12-compat to present each frame, chosen from what
// it learnt of the X server or the Wayland compositor and from the render
// nodes it may use: here a folder of the test's own stands for /dev/dri, so
// that a machine with a GPU and one without are both seen on any machine.

#include "Run.h"
#include "SdlStack.h"

#include "display/Presentation.h"
#include "display/XProbe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    std::vector<const char*> nodes;  // files in the render nodes' folder
    bool x;                          // SDL will draw through X
    bool reached, direct;            // the X server took the probe; it has DRI
    bool wayland;                    // SDL will draw through a compositor asked
    // SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION as chosen, on
    // sdl12-compat on SDL2 and on SDL 3 ("-" for unset).
    const char* onSdl2;
    const char* onSdl3;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

const char* const software = "software 0";
const char* const none = "- -";

const Case cases[] = {
    // Xvfb, VNC: OpenGL is drawn by the CPU, GPU or not.
    {"IndirectXWithoutARenderNode", {}, true, true, false, false, software, software},
    {"IndirectXWithARenderNode", {"renderD128"}, true, true, false, false, software, software},
    // A GPU's X server, where the process may use its render node.
    {"DirectXWithARenderNode", {"card0", "renderD128"}, true, true, true, false, none, none},
    // DRI offered, but no render node here (only the display's card node).
    {"DirectXWithoutARenderNode", {"card0"}, true, true, true, false, software, software},
    // The X server did not take the probe: SDL fails on it, as it stands.
    {"XNotReached", {}, true, false, false, false, none, none},
    {"WaylandWithoutARenderNode", {"card0"}, false, false, false, true, "software -", none},
    {"WaylandWithARenderNode", {"renderD128"}, false, false, false, true, none, none},
    {"NeitherXNorWayland", {}, false, false, false, false, none, none},
};

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "-";
}

class PresentationChoice : public ::testing::TestWithParam<Case> {};

TEST_P(PresentationChoice, FollowsTheServerAndTheRenderNodes)
{
    const Case& c = GetParam();
    // Asked before the choice: it starts and stops SDL.
    const std::string stack = sdlStack();
    TempDir nodes;
    for (const char* node : c.nodes)
        writeFile(nodes + "/" + node, "");
    unsetenv("SDL_RENDER_DRIVER");
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    XProbe server;
    server.tried = c.x;
    server.reached = c.reached;
    server.rendersDirectly = c.direct;
    choosePresentation(c.x ? &server : nullptr, c.wayland, nodes);
    // Classic SDL draws with the X server's own calls: nothing is chosen.
    const std::string expected = stack.rfind("classic ", 0) == 0          ? none
                                 : stack.find(" on SDL3 ") != std::string::npos ? c.onSdl3
                                                                               : c.onSdl2;
    EXPECT_EQ(variable("SDL_RENDER_DRIVER") + " " + variable("SDL_FRAMEBUFFER_ACCELERATION"),
              expected)
        << stack;
}

INSTANTIATE_TEST_SUITE_P(Presentation, PresentationChoice, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}
