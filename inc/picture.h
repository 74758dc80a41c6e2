// SPDX-License-Identifier: MIT
// The picture a frame shows, and keeping it: the clear colour, the frame's
// pixels read back, and the files they are saved to.
//
// A snapshot (--snapshot FILE) is prepared at start-up, before any window,
// so that a name it cannot have is refused at once; it is written once,
// from a frame the loop has drawn but not yet swapped.  A PNG holds the
// frame's pixels exactly, top row first.  An SVG holds the curve as
// vector graphics: the background, and a pixel-sized square for every
// point the window shows, where it shows it, in its colour; rendered at
// the framebuffer's size it gives the window's picture.  A snapshot never
// leaves a half-written file under its name: a regular file (or a new one)
// is written beside its target and renamed over it; anything else (a
// device, a FIFO) is written in place and never replaced.
//
// The S key saves a frame as gyrel-YYYYMMDD-HHMMSS.png (then -2, -3, ...)
// in the directory the program was started from; a failure there is one
// line on standard error, and the run goes on.
#pragma once

#include "gyrel.h"

#include <GLFW/glfw3.h>

#include <cstdint>
#include <string>
#include <vector>

struct rgba_colour {
    float r, g, b, a;
};

// Every frame starts cleared to this: dark grey, opaque.
inline constexpr rgba_colour clear_colour{0.1f, 0.1f, 0.1f, 1.0f};

// A frame's pixels, 3 bytes (red, green, blue) a pixel, row 0 the top row.
struct frame_pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// The frame drawn into the back buffer, at the framebuffer's size.
frame_pixels read_frame(GLFWwindow* window);

enum class picture_format { png, svg };

struct snapshot_target {
    std::string name;        // as the user gave it, for messages
    int dir_fd = -1;         // the directory it goes in, opened where the user stands
    std::string base;        // its name there (what a link names, for a link)
    picture_format format = picture_format::png;
    bool replace = true;     // written beside and renamed over it
    unsigned new_mode = 0644;  // the permissions of a new file, from the umask
    bool saved = false;
};

// Checks that name can be a snapshot: its extension (.png or .svg, in
// either case), and that a file can be made where it is to go (or that an
// existing non-regular file is writable).  A relative name means what it
// means in the working directory of this moment.  Ends the process with
// one line naming the file and the reason otherwise.
snapshot_target prepare_snapshot(const char* name);

// Writes the frame just drawn (its pixels, and g's points for an SVG) to
// the target; ends the process with one line when that fails.
void save_snapshot(snapshot_target* target, GLFWwindow* window, const graph* g);

// The S key: saves the frame just drawn as a PNG in the directory dir_fd
// and prints its path on standard output; says why not otherwise.
void save_frame_in(int dir_fd, GLFWwindow* window);
