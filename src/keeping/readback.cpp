// SPDX-License-Identifier: MIT
#include "readback.h"

#include "fail.h"

namespace {

// Waits until the slot's rows are released (a writer still reading them),
// then ends its mapping; needs the slot's buffer bound.
void unmap_when_released(readback_ring* ring, int slot)
{
    std::atomic<bool>& held = ring->held[std::size_t(slot)];
    for (bool h = held.load(); h; h = held.load())
        held.wait(true);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    ring->reads[slot].mapped = false;
}

}  // namespace

bool reads_pending(const readback_ring* ring) { return ring->pending > 0; }

void start_read(readback_ring* ring, int width, int height, row_order stored, bool alpha)
{
    if (!ring->held) {
        ring->held = std::make_unique<std::atomic<bool>[]>(ring_slots);
        for (int i = 0; i < ring_slots; ++i)
            ring->held[std::size_t(i)].store(false);
    }
    int slot = ring->next;
    readback_ring::read& r = ring->reads[slot];
    if (r.buffer == 0)
        glGenBuffers(1, &r.buffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, r.buffer);
    if (r.mapped)
        unmap_when_released(ring, slot);
    r.width = width;
    r.height = height;
    r.stored = stored;
    r.alpha = alpha;
    // 4 bytes a pixel: every row is aligned whatever the width.
    std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    if (bytes != r.bytes) {
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_READ);
        // A buffer the driver has no memory for would take the frame into
        // nothing: the run ends as it ends wherever memory runs out.  Asked
        // once for each buffer made; the driver reports running out even
        // where it checks nothing else (MESA_NO_ERROR).
        if (glGetError() == GL_OUT_OF_MEMORY)
            fail(message::out_of_memory);
        r.bytes = bytes;
    }
    if (bytes > 0)
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    r.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ring->next = (slot + 1) % ring_slots;
    ++ring->pending;
}

frame_rows finish_read(readback_ring* ring)
{
    int slot = ring->oldest;
    readback_ring::read& r = ring->reads[slot];
    // The fence is flushed on the first wait, so that it is ever reached.
    while (glClientWaitSync(r.fence, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(1000000000)) == GL_TIMEOUT_EXPIRED) {
    }
    glDeleteSync(r.fence);
    r.fence = nullptr;
    frame_rows rows;
    rows.width = r.width;
    rows.height = r.height;
    rows.stored = r.stored;
    rows.alpha = r.alpha;
    if (r.bytes > 0) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, r.buffer);
        rows.rgba = static_cast<const std::uint8_t*>(
            glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(r.bytes), GL_MAP_READ_BIT));
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        r.mapped = rows.rgba != nullptr;
    }
    // A frame of no pixels, or a mapping the driver refused, has no rows:
    // whoever takes it gives black pixels, as an empty read leaves them.
    if (r.mapped) {
        rows.held = &ring->held[std::size_t(slot)];
        rows.held->store(true);
    }
    ring->oldest = (slot + 1) % ring_slots;
    --ring->pending;
    return rows;
}

void release_rows(frame_rows* rows)
{
    if (!rows->held)
        return;
    rows->held->store(false);
    rows->held->notify_all();
    rows->held = nullptr;
}

void release_ring(readback_ring* ring)
{
    bool unmapped = false;
    for (int slot = 0; slot < ring_slots; ++slot) {
        if (!ring->reads[slot].mapped)
            continue;
        glBindBuffer(GL_PIXEL_PACK_BUFFER, ring->reads[slot].buffer);
        unmap_when_released(ring, slot);
        unmapped = true;
    }
    if (unmapped)
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    for (readback_ring::read& r : ring->reads) {
        if (r.fence)
            glDeleteSync(r.fence);
        if (r.buffer != 0)
            glDeleteBuffers(1, &r.buffer);
        r = readback_ring::read{};
    }
    ring->next = ring->oldest = ring->pending = 0;
    ring->held.reset();
}

frame_pixels pixels_of(const frame_rows& rows, int channels)
{
    frame_pixels frame;
    frame.width = rows.width;
    frame.height = rows.height;
    frame.channels = channels;
    frame.rgb.resize(std::size_t(rows.width) * std::size_t(rows.height) * std::size_t(channels));
    if (rows.rgba)
        rgba_to_pixels(rows.rgba, rows.width, rows.height, rows.stored, channels, frame.rgb.data());
    return frame;
}
