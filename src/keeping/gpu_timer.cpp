// SPDX-License-Identifier: MIT
#include "gpu_timer.h"

namespace {

// Reading a result waits until the GPU has it; the frame number in timing picks the entry it
// fills, and -1 marks the slot as having nothing to read.
void read_slot(gpu_timer* t, int slot)
{
    long frame = t->timing[slot];
    if (frame < 0)
        return;
    GLuint64 ns = 0;
    glGetQueryObjectui64v(t->queries[slot], GL_QUERY_RESULT, &ns);
    t->elapsed_ns[std::size_t(frame)] = std::int64_t(ns);
    t->timing[slot] = -1;
}

}  // namespace

gpu_timer open_gpu_timer()
{
    gpu_timer t;
    GLint bits = 0;
    glGetQueryiv(GL_TIME_ELAPSED, GL_QUERY_COUNTER_BITS, &bits);
    t.available = bits > 0;
    if (t.available)
        glGenQueries(frames_in_flight, t.queries);
    return t;
}

void gpu_frame_begins(gpu_timer* t)
{
    ++t->frame;
    // Stays -1 if the time is never read, so each frame begun has an entry even without a timer.
    t->elapsed_ns.push_back(-1);
    if (!t->available)
        return;
    int slot = int(t->frame % frames_in_flight);
    // The slot still holds the query of frames_in_flight frames ago, and beginning it again would
    // discard that result. With three slots, frame 7 first reads frame 4 from slot 1.
    read_slot(t, slot);
    glBeginQuery(GL_TIME_ELAPSED, t->queries[slot]);
    t->timing[slot] = t->frame;
}

void gpu_frame_ends(gpu_timer* t)
{
    if (t->available)
        glEndQuery(GL_TIME_ELAPSED);
}

void close_gpu_timer(gpu_timer* t)
{
    if (!t->available)
        return;
    // Oldest first: the order the GPU finished them.
    for (long k = t->frame + 1; k < t->frame + 1 + frames_in_flight; ++k)
        read_slot(t, int(k % frames_in_flight));
    glDeleteQueries(frames_in_flight, t->queries);
    for (GLuint& q : t->queries)
        q = 0;
}
