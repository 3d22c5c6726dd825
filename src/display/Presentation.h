// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_PRESENTATION_H
#define ZEMBROLT_PRESENTATION_H

#include <string>

// How sdl12-compat puts each frame on the screen.
//
// sdl12-compat presents the 1.2 display surface through an SDL2 renderer,
// by default an OpenGL one. Where no GPU draws for the X server's OpenGL
// (no render node under /dev/dri, or an X server without direct rendering:
// Xvfb, VNC, a remote X), Mesa draws it on the CPU, and a 640 x 480 frame costs about
// 5 ms, the first frame 0.4 s and the process 100 MiB in 30 threads; SDL2's
// software renderer presents the same pixels in under 1 ms, the first
// frame in 45 ms, in 15 MiB. There the program asks SDL for the software
// renderer and a window framebuffer without OpenGL (SDL_RENDER_DRIVER and
// SDL_FRAMEBUFFER_ACCELERATION), unless the user has set either. A Wayland
// window with no render node gets SDL2's software renderer alone (SDL2
// presents it through OpenGL there, still cheaper than OpenGL drawing the
// frame; see docs/performance.md). SDL 3 on Wayland is left as it is (it
// has no window framebuffer there without a renderer), and so is classic
// SDL, which draws with the X server's own calls.
//
// Call before SDL_Init, with what the program learnt of the X server that
// SDL will use (null where SDL will use none), and whether SDL will draw
// through a Wayland compositor that the program has asked. The render
// nodes are looked for in renderNodes, which the tests point elsewhere.
struct XProbe;
void choosePresentation(const XProbe* x, bool throughWayland,
                        const std::string& renderNodes = "/dev/dri");

#endif
