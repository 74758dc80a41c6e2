// SPDX-License-Identifier: MIT
#include "frame_pacing.h"

#include <cerrno>
#include <ctime>

frame_pacer pacer_for(int fps)
{
    frame_pacer p;
    p.interval_s = fps > 0 ? 1.0 / fps : 0;
    return p;
}

double monotonic_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double seconds_until_due(const frame_pacer* p, double now_s)
{
    if (p->interval_s <= 0 || !p->started || now_s >= p->next_due_s)
        return 0;
    return p->next_due_s - now_s;
}

void frame_started(frame_pacer* p, double now_s)
{
    if (p->interval_s <= 0)
        return;
    double due = p->started ? p->next_due_s : now_s;
    // Behind by more than a frame: start anew from now.
    if (now_s - due > p->interval_s)
        due = now_s;
    p->next_due_s = due + p->interval_s;
    p->started = true;
}

void wait_until_due(const frame_pacer* p)
{
    double wait = seconds_until_due(p, monotonic_seconds());
    if (wait <= 0)
        return;
    // An absolute deadline, so that a signal that interrupts the sleep
    // does not lengthen it.
    timespec until{};
    double due = monotonic_seconds() + wait;
    until.tv_sec = time_t(due);
    until.tv_nsec = long((due - double(until.tv_sec)) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}
