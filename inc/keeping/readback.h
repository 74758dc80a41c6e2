// SPDX-License-Identifier: MIT
// Frames read back without waiting for them: a small ring of pixel buffer
// objects, each with a fence.
//
// start_read asks the driver to copy the frame just drawn into the next
// buffer of the ring and returns at once; the copy is made while the next
// frame is drawn (llvmpipe's threads make it, offscreen, as they finish
// the frame).  finish_read waits on the oldest read's fence, maps its
// buffer and gives its pixels as read_frame would have given them then:
// the frames come out in the order they went in, each exactly as drawn.
// A read is finished before its buffer is used again (ring_full), so that
// at most ring_slots reads are on their way.  A buffer is made at its first
// read, and made again when the frame's size changes.  Needs the context
// current, on the thread that draws.
#pragma once

#include "frame.h"

#include <glad/gl.h>

#include <cstddef>

// Reads on their way at once: frame k is finished while frame k + 1 is
// drawn, or later.
constexpr int ring_slots = 2;

struct readback_ring {
    struct read {
        GLuint buffer = 0;        // GL_PIXEL_PACK_BUFFER
        std::size_t bytes = 0;    // its size
        GLsync fence = nullptr;   // passed once the driver has copied the frame into it
        int width = 0, height = 0;
        row_order stored = row_order::bottom_first;
    } reads[ring_slots];
    int oldest = 0;   // the slot of the oldest read on its way
    int pending = 0;  // reads on their way
};

// Every slot holds a read on its way: the oldest must be finished before
// the next starts.
bool ring_full(const readback_ring* ring);

bool reads_pending(const readback_ring* ring);

// Starts reading the current framebuffer's width x height pixels into a
// free slot; needs one (not ring_full).
void start_read(readback_ring* ring, int width, int height, row_order stored);

// The oldest read's pixels, once the driver has copied them; needs a read
// pending.
frame_pixels finish_read(readback_ring* ring);

// The buffers and fences deleted; reads on their way are dropped.
void release_ring(readback_ring* ring);
