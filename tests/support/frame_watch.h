// SPDX-License-Identifier: MIT
// The frames a window shows, as the X server sees them arrive: a Damage
// report for every frame put into the window, each with the server's own
// time in milliseconds, so that a frame rate is measured from what reached
// the screen and not from when the test got to look.  Mesa's software
// renderer puts each frame into an X window whole, in one request: one
// report a frame.  Painting the window's background (when it is mapped
// again) is a report too.
//
// Needs libXdamage and the X server's Damage extension (Xvfb has it); the
// watch has an X connection of its own.
#pragma once

#include "x11_probe.h"

#include <cstddef>
#include <string>
#include <vector>

struct frame_watch {
    Display* dpy = nullptr;  // the watch's own connection
    unsigned long damage = 0;
    int event_base = 0;
    std::vector<unsigned long> times_ms;  // the server's time of each report, in order

    frame_watch(const std::string& display, Window w);
    ~frame_watch();
    frame_watch(const frame_watch&) = delete;
    frame_watch& operator=(const frame_watch&) = delete;

    // Takes in every report received so far; how many there have been.
    std::size_t seen();
    // Waits until n reports more than now have come; false past timeout_s.
    bool wait_for(std::size_t n, double timeout_s);
};
