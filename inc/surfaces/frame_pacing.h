// SPDX-License-Identifier: MIT
// Keeping the frame rate to --max-fps: a deadline clock on the monotonic
// clock, never a fixed sleep after a frame.
//
// Frame k is due at start + k / fps: a frame that took long leaves less
// time before the next, and the rate holds however long each frame takes
// up to the limit.  A loop that falls behind by more than a frame (a slow
// frame, a surface hidden for a while) starts anew from that moment,
// rather than drawing a burst to catch up.  With no limit (fps 0) every
// frame is due at once.  The surface's loop asks how long it may wait
// before the next frame is due and waits on its own descriptors (the
// display's connection, the stop descriptor) that long, so that events
// are handled while it waits.
#pragma once

struct frame_pacer {
    double interval_s = 0;  // 1 / fps; 0 for no limit
    double next_due_s = 0;  // monotonic seconds
    bool started = false;
};

// fps: frames a second at most; 0 for no limit.
frame_pacer pacer_for(int fps);

// Seconds of the monotonic clock (CLOCK_MONOTONIC), from an arbitrary
// origin.
double monotonic_seconds();

// Seconds from now_s until the next frame is due; 0 when it is due.
double seconds_until_due(const frame_pacer* p, double now_s);

// A frame starts at now_s: the next one is due an interval after this
// one's due moment, or after now_s when the loop has fallen behind.
void frame_started(frame_pacer* p, double now_s);

// Waits until the next frame is due, for a loop with nothing else to
// wait on (EINTR resumes the wait); returns at once with no limit.
void wait_until_due(const frame_pacer* p);
