// SPDX-License-Identifier: MIT
#include "frame.h"

#include <glad/gl.h>

#include <cstddef>
#include <cstdio>

// Reads whatever framebuffer is bound for reading, so a GL context must be current on this thread.
// The alpha read back is dropped on the way to the frame.
frame_pixels read_frame(int width, int height, row_order stored)
{
    frame_pixels frame;
    frame.width = width;
    frame.height = height;
    // Widened before multiplying, so that a large frame's pixel count does not overflow int.
    std::size_t n = std::size_t(width) * std::size_t(height);
    std::vector<std::uint8_t> rgba(n * 4);
    // Four bytes a pixel: every row is aligned whatever the width.
    if (n > 0)
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    frame.rgb.resize(n * 3);
    rgba_to_rgb(rgba.data(), width, height, stored, frame.rgb.data());
    return frame;
}

// The output has its top row first, whichever way the source is stored; rgb must have room for
// width * height * 3 bytes.
void rgba_to_rgb(const std::uint8_t* rgba, int width, int height, row_order stored, std::uint8_t* rgb)
{
    for (int y = 0; y < height; ++y) {
        // Stored bottom first with height 4, output row 0 comes from row 3 and row 3 from row 0.
        int from_row = stored == row_order::top_first ? y : height - 1 - y;
        const std::uint8_t* from = &rgba[std::size_t(from_row) * std::size_t(width) * 4];
        std::uint8_t* to = &rgb[std::size_t(y) * std::size_t(width) * 3];
        for (int x = 0; x < width; ++x, from += 4, to += 3)
            to[0] = from[0], to[1] = from[1], to[2] = from[2];
    }
}

// An empty result means the size fits both limits; when both are exceeded, only the viewport's is
// told.
std::string beyond_driver_limits(int width, int height)
{
    char limit[128] = "";
    // Starting from zero, a query that fails and writes nothing makes any positive size count as
    // too large.
    GLint viewport_dims[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport_dims);
    GLint renderbuffer_size = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer_size);
    if (width > viewport_dims[0] || height > viewport_dims[1])
        std::snprintf(limit, sizeof limit, "the driver's largest viewport is %d x %d (GL_MAX_VIEWPORT_DIMS)",
                      viewport_dims[0], viewport_dims[1]);
    else if (width > renderbuffer_size || height > renderbuffer_size)
        std::snprintf(limit, sizeof limit, "the driver's largest renderbuffer is %d x %d (GL_MAX_RENDERBUFFER_SIZE)",
                      renderbuffer_size, renderbuffer_size);
    return limit;
}
