// SPDX-License-Identifier: MIT
// Frames read back without waiting for them, and handed on without a
// copy: a small ring of pixel buffer objects, each with a fence.
//
// start_read asks the driver to copy the frame just drawn into the next
// buffer of the ring, and a driver that copies on its own time returns at
// once (llvmpipe does not: it finishes drawing the frame and copies it
// within the call, docs/performance.md).  finish_read, called after the
// next frame is drawn, waits on the oldest read's fence and maps its
// buffer: the frame's rows are given as the driver stored them, 4
// bytes a pixel, in the mapping itself, so that whoever takes them (a
// writer thread: ffmpeg's pipe, a picture's encoder) reads them there and
// no copy is made on the thread that draws.  Whoever holds them says when
// it is done with them (release_rows, from any thread); the buffer is
// unmapped and used again only then.  The frames come out in the order
// they went in, each exactly as drawn.
//
// At most ring_slots frames are in the ring at once, read or held: a
// read that finds the next buffer still held waits for its holder, which
// is how a writer that falls behind holds the frame loop back without a
// frame being dropped.  A buffer is made at its first read, and made
// again when the frame's size changes.  Every GL call is made on the
// thread that draws, with the context current.
#pragma once

#include "frame.h"

#include <glad/gl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// Buffers in the ring: one frame being read while the next is drawn, and
// two more that writers may hold meanwhile.
constexpr int ring_slots = 3;

// A finished read: the frame's rows, each width x 4 bytes (red, green,
// blue, alpha), the buffer's rows in the order stored says, mapped until
// released.
struct frame_rows {
    const std::uint8_t* rgba = nullptr;
    int width = 0, height = 0;
    row_order stored = row_order::bottom_first;
    bool alpha = false;                  // the frame keeps its alpha channel
    std::atomic<bool>* held = nullptr;   // its buffer's: cleared by release_rows
};

struct readback_ring {
    struct read {
        GLuint buffer = 0;        // GL_PIXEL_PACK_BUFFER
        std::size_t bytes = 0;    // its size
        GLsync fence = nullptr;   // passed once the driver has copied the frame into it
        int width = 0, height = 0;
        row_order stored = row_order::bottom_first;
        bool alpha = false;       // the frame keeps its alpha channel
        bool mapped = false;      // finished: its rows handed out, or done with and not yet unmapped
    } reads[ring_slots];
    // Each slot's rows handed out and not yet released, apart from the
    // ring so that the ring can move while nothing is held.
    std::unique_ptr<std::atomic<bool>[]> held;
    int next = 0;     // the slot the next read goes into
    int oldest = 0;   // the slot of the oldest read on its way
    int pending = 0;  // reads on their way (started, not finished)
};

bool reads_pending(const readback_ring* ring);

// Starts reading the current framebuffer's width x height pixels into the
// next slot, with their alpha channel when alpha.  When every slot is
// taken, finishes nothing itself: the oldest read must be finished first
// (reads_pending with ring_slots reads).  Waits while the slot's last
// rows are still held.
void start_read(readback_ring* ring, int width, int height, row_order stored, bool alpha = false);

// The oldest read's rows, mapped, once the driver has copied them; needs
// a read pending.  They stay valid until release_rows.
frame_rows finish_read(readback_ring* ring);

// Done with the rows: their buffer may be used again.  Any thread; does
// nothing for rows already released or never read.
void release_rows(frame_rows* rows);

// Waits until every slot's rows are released, then unmaps and deletes the
// buffers and their fences; reads on their way are dropped.
void release_ring(readback_ring* ring);

// The rows in channels bytes a pixel (3 without alpha, or 4), top row first.
frame_pixels pixels_of(const frame_rows& rows, int channels);
