// SPDX-License-Identifier: MIT
// A frame's pixels, read back from the framebuffer it was drawn into.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// 3 bytes (red, green, blue) a pixel, row 0 the top row; or 4, alpha
// last, for a frame whose background is none (transparent).
struct frame_pixels {
    int width = 0;
    int height = 0;
    int channels = 3;  // 3, or 4 with alpha
    std::vector<std::uint8_t> rgb;
};

// How the framebuffer's rows are stored: GL's way, bottom row first, or
// the top row first, where the frame was drawn with the clip origin at the
// upper left (offscreen.h).
enum class row_order { bottom_first, top_first };

// The frame drawn into the current framebuffer, width x height pixels from
// its first row: one glReadPixels.  Read after the draw pass and before the
// buffers are swapped.  With alpha, the alpha channel is kept too.
frame_pixels read_frame(int width, int height, row_order stored = row_order::bottom_first, bool alpha = false);

// width x height pixels of 4 bytes (red, green, blue, alpha), their rows
// stored as given, into channels bytes a pixel (3, the alpha left out, or
// 4), the top row first, at pixels.
void rgba_to_pixels(const std::uint8_t* rgba, int width, int height, row_order stored, int channels,
                    std::uint8_t* pixels);

// Whether the current context's driver draws frames of width x height
// pixels, which must fit its viewport and a renderbuffer: empty when it
// does, else the limit they are beyond, as "the driver's largest viewport
// is 16384 x 16384 (GL_MAX_VIEWPORT_DIMS)".
std::string beyond_driver_limits(int width, int height);
