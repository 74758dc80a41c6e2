// SPDX-License-Identifier: MIT
// A frame's pixels, read back from the framebuffer it was drawn into.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// 3 bytes (red, green, blue) a pixel, row 0 the top row.
struct frame_pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// How the framebuffer's rows are stored: GL's way, bottom row first, or
// the top row first, where the frame was drawn with the clip origin at the
// upper left (offscreen.h).
enum class row_order { bottom_first, top_first };

// The frame drawn into the current framebuffer, width x height pixels from
// its first row: one glReadPixels.  Read after the draw pass and before the
// buffers are swapped.
frame_pixels read_frame(int width, int height, row_order stored = row_order::bottom_first);

// width x height pixels of 4 bytes (red, green, blue, alpha), their rows
// stored as given, into 3 bytes a pixel, the top row first, at rgb.
void rgba_to_rgb(const std::uint8_t* rgba, int width, int height, row_order stored, std::uint8_t* rgb);

// Whether the current context's driver draws frames of width x height
// pixels, which must fit its viewport and a renderbuffer: empty when it
// does, else the limit they are beyond, as "the driver's largest viewport
// is 16384 x 16384 (GL_MAX_VIEWPORT_DIMS)".
std::string beyond_driver_limits(int width, int height);
