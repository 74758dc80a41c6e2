// SPDX-License-Identifier: MIT
#include "frame.h"

#include <glad/gl.h>

#include <cstddef>

frame_pixels read_frame(int width, int height)
{
    frame_pixels frame;
    frame.width = width;
    frame.height = height;
    std::size_t n = std::size_t(width) * std::size_t(height);
    std::vector<std::uint8_t> rgba(n * 4);
    // Four bytes a pixel: every row is aligned whatever the width.
    if (n > 0)
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    frame.rgb.resize(n * 3);
    // GL's row 0 is the bottom one.
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = &rgba[std::size_t(height - 1 - y) * std::size_t(width) * 4];
        std::uint8_t* to = &frame.rgb[std::size_t(y) * std::size_t(width) * 3];
        for (int x = 0; x < width; ++x, from += 4, to += 3)
            to[0] = from[0], to[1] = from[1], to[2] = from[2];
    }
    return frame;
}
