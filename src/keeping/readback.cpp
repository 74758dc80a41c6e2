// SPDX-License-Identifier: MIT
#include "readback.h"

#include <cstdint>

bool ring_full(const readback_ring* ring) { return ring->pending == ring_slots; }

void start_read(readback_ring* ring, int width, int height, row_order stored)
{
    readback_ring::read& r = ring->reads[(ring->oldest + ring->pending) % ring_slots];
    r.width = width;
    r.height = height;
    r.stored = stored;
    // 4 bytes a pixel: every row is aligned whatever the width.
    std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    if (r.buffer == 0)
        glGenBuffers(1, &r.buffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, r.buffer);
    if (bytes != r.bytes) {
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_READ);
        r.bytes = bytes;
    }
    if (bytes > 0)
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    r.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ++ring->pending;
}

bool reads_pending(const readback_ring* ring) { return ring->pending > 0; }

frame_pixels finish_read(readback_ring* ring)
{
    readback_ring::read& r = ring->reads[ring->oldest];
    // The fence is flushed on the first wait, so that it is ever reached.
    while (glClientWaitSync(r.fence, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(1000000000)) == GL_TIMEOUT_EXPIRED) {
    }
    glDeleteSync(r.fence);
    r.fence = nullptr;
    frame_pixels frame;
    frame.width = r.width;
    frame.height = r.height;
    std::size_t n = std::size_t(r.width) * std::size_t(r.height);
    frame.rgb.resize(n * 3);
    if (n > 0) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, r.buffer);
        const auto* rgba = static_cast<const std::uint8_t*>(
            glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(n * 4), GL_MAP_READ_BIT));
        if (rgba)
            rgba_to_rgb(rgba, r.width, r.height, r.stored, frame.rgb.data());
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
    ring->oldest = (ring->oldest + 1) % ring_slots;
    --ring->pending;
    return frame;
}

void release_ring(readback_ring* ring)
{
    for (readback_ring::read& r : ring->reads) {
        if (r.fence)
            glDeleteSync(r.fence);
        if (r.buffer != 0)
            glDeleteBuffers(1, &r.buffer);
    }
    *ring = readback_ring{};
}
