// SPDX-License-Identifier: MIT
// The GPU's time for each frame's work, measured by GL timer queries
// (GL_TIME_ELAPSED), for the benchmark alone: no other run makes a query.
//
// A frame's query begins before its clear and ends after its draw pass, so
// that it times the clear, the compute pass and the draw pass as the GPU
// ran them.  Its result is read only when its query object comes round
// again, frames_in_flight frames later, or once the last frame is drawn:
// by then the GPU has long finished that frame, so a read never waits for
// work still in the pipeline (a result asked for at once would wait for
// the frame just issued, and the next frame could not be queued meanwhile).
//
// A context whose driver counts no bits for GL_TIME_ELAPSED
// (GL_QUERY_COUNTER_BITS of 0, which the GL allows) has no timer: the timer
// is then made without queries, makes no GL call per frame, and every
// frame's time is unknown.  Frames are numbered from 0, one after another.
#pragma once

#include <glad/gl.h>

#include <array>
#include <cstdint>
#include <vector>

// Query objects in the ring: a frame's result is read that many frames on.
inline constexpr int frames_in_flight = 4;

struct gpu_timer {
    bool available = false;                        // the driver has a timer
    GLuint queries[frames_in_flight] = {};
    // The frame each query holds, not yet read; -1 for none.
    std::array<long, frames_in_flight> timing = [] {
        std::array<long, frames_in_flight> none;
        none.fill(-1);
        return none;
    }();
    long frame = -1;                               // the frame begun last
    // Nanoseconds of each frame's work, by frame; -1 until read.
    std::vector<std::int64_t> elapsed_ns;
};

// The timer of the current context: asks the driver for its counter's
// bits and, where it has one, makes the ring's queries.
gpu_timer open_gpu_timer();

// Frame frame + 1 (the next after the last one begun) starts: reads the
// result its query object held, then begins timing.
void gpu_frame_begins(gpu_timer* t);

// The frame's work has been issued: ends its query.
void gpu_frame_ends(gpu_timer* t);

// After the last frame has ended: reads every result not yet read, and
// deletes the queries.
void close_gpu_timer(gpu_timer* t);
