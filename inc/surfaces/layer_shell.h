// SPDX-License-Identifier: MIT
// The curve as the desktop's wallpaper on Wayland: a layer surface
// (wlr-layer-shell, zwlr_layer_shell_v1) on every output, or on the outputs
// named, each drawn at its output's size and scale through EGL on the
// Wayland platform, with one OpenGL context for all of them.  GLFW cannot
// make such a surface, so this module speaks to the compositor itself
// through libwayland-client; the protocol's code is generated at build time
// from src/surfaces/wlr-layer-shell-unstable-v1.xml.
//
// Each surface lies in the layer asked for (the background by default),
// anchored to the four edges of its output at the size the compositor
// gives it (0 x 0 asked), over the whole output (exclusive zone -1), and
// takes neither the keyboard nor the pointer (an empty input region).  An
// output that appears while the run goes on gets a surface too, once its
// name is known; one whose surface the compositor closes, or that goes
// away, loses its surface and the run goes on.
//
// Frames are paced by each surface's frame callbacks: a surface is drawn
// again only once the compositor has shown the last frame, so an output
// it does not show (idle, locked, switched off) costs nothing.  The
// configure handshake follows the protocol's rules: the events only record
// what they say; the frame loop acknowledges a configure and draws.
//
// What cannot be had ends the process with one line and status 1, before
// anything is drawn: no Wayland compositor, a compositor without
// layer-shell (GNOME, Weston), an --output name that matches no output (the
// line names those there are), and EGL without a Wayland platform or an
// OpenGL 4.3 core context.  A compositor lost while the run goes on ends it
// with the window's line for it.
#pragma once

#include "command_line.h"
#include "frame_pacing.h"

#include <cstddef>
#include <string>
#include <vector>

struct wallpaper_request {
    shell_layer layer = shell_layer::background;  // numbered as the protocol numbers its layers
    std::vector<std::string> outputs;             // the outputs' names; empty: every output
};

// The client: its connection, the globals it bound, its outputs and their
// surfaces, and the EGL context they share.
struct wallpaper;

// Connects, checks what the compositor offers, asks for a surface on each
// output wanted, and makes the OpenGL 4.3 core context current (with no
// surface yet) with the entry points loaded.  Called before any GL call.
wallpaper* open_wallpaper(const wallpaper_request& request);

// Waits until at least one surface is due a frame and pacer's next frame
// is due, handling the compositor's events meanwhile, then starts the
// frame on pacer and chooses the surfaces it draws.  Returns false, at
// once, when the run is asked to stop (stop_requested: SIGTERM, SIGINT).
bool wallpaper_wait_for_frame(wallpaper* w, frame_pacer* pacer);

// The surfaces chosen for this frame, drawn in turn: 0 to count - 1.
std::size_t wallpaper_target_count(const wallpaper* w);

// Makes the target's surface current, at its size: the configure it
// answers is acknowledged here, before the frame that answers it.
void wallpaper_use_target(wallpaper* w, std::size_t target);

// The framebuffer's size in pixels of the target last used.
void wallpaper_target_size(const wallpaper* w, int* width, int* height);

// After the target's frame is drawn: asks for its frame callback and shows
// the frame.
void wallpaper_target_drawn(wallpaper* w, std::size_t target);

// After every target of the frame is drawn: what was asked of the
// compositor is sent.
void wallpaper_frame_done(wallpaper* w);

// Every surface and the context destroyed, the globals released; EGL's
// display, and the connection it draws through, stay to the process's end.
void close_wallpaper(wallpaper* w);
