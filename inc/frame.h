// SPDX-License-Identifier: MIT
// A frame's pixels, read back from the framebuffer it was drawn into.
#pragma once

#include <cstdint>
#include <vector>

// 3 bytes (red, green, blue) a pixel, row 0 the top row.
struct frame_pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// The frame drawn into the current framebuffer, width x height pixels from
// its bottom-left corner: one glReadPixels.  Read after the draw pass and
// before the buffers are swapped.
frame_pixels read_frame(int width, int height);
