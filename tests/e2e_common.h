// Shared pieces of the end-to-end tests: a running gyrel with its window,
// and pixel probes in the manner of piglit.
#pragma once

#include "x11_probe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// llvmpipe renders in 8 bits a channel; the tolerance covers the rounding of
// 0.1 * 255 and one step either way.
inline constexpr int channel_tolerance = 3;
// The clear colour (0.1, 0.1, 0.1) in 8 bits a channel.
inline constexpr int clear_level = 26;

// Seconds a started gyrel gets to show its window: start-up on llvmpipe with
// other tests running beside it on two cores.
inline constexpr double window_timeout_s = 30.0;
// Seconds allowed from the close request to the process's end (a frame
// costs well under a second even under load).
inline constexpr double close_timeout_s = 10.0;

struct running_gyrel {
    Display* dpy = nullptr;
    gyrel_process proc;
    Window window = 0;

    ~running_gyrel()
    {
        if (gyrel_running(proc))
            kill_gyrel(proc);
        close_display(dpy);
    }
};

// Starts gyrel and waits for its window; a missing window fails the test
// with whatever the program wrote.
inline void start_with_window(running_gyrel& r, const std::vector<std::string>& args = {},
                              const std::string& cwd = source_dir())
{
    r.dpy = open_display();
    r.proc = start_gyrel(args, cwd);
    r.window = find_window(r.dpy, "gyrel", r.proc.pid, window_timeout_s);
    if (!r.window) {
        run_result res = gyrel_running(r.proc) ? kill_gyrel(r.proc) : wait_gyrel(r.proc, 1.0);
        FAIL() << "no gyrel window; status " << res.status << "\nstdout: " << res.out << "\nstderr: " << res.err;
    }
}

// Closes the window as a window manager would and collects the process.
inline run_result close_gyrel(running_gyrel& r)
{
    send_close_request(r.dpy, r.window);
    return wait_gyrel(r.proc, close_timeout_s);
}

// Reads the window until a frame has been presented that satisfies ready
// (the first swaps can precede the window's mapping); gives the last image.
template <class Pred>
rgb_image wait_for_image(running_gyrel& r, Pred ready, double timeout_s = window_timeout_s)
{
    rgb_image img;
    for (double waited = 0; waited < timeout_s; waited += 0.1) {
        img = read_window(r.dpy, r.window);
        if (!img.rgb.empty() && ready(img))
            return img;
        sleep_seconds(0.1);
    }
    return img;
}

inline bool near_level(const std::uint8_t* px, int level, int tol = channel_tolerance)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(px[c]) - level) > tol)
            return false;
    return true;
}

// Every pixel of the rectangle is the clear colour; reports the first miss.
inline ::testing::AssertionResult rect_is_clear(const rgb_image& img, int x0, int y0, int w, int h)
{
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const std::uint8_t* px = img.at(x, y);
            if (!near_level(px, clear_level))
                return ::testing::AssertionFailure()
                    << "pixel (" << x << ", " << y << ") is (" << int(px[0]) << ", " << int(px[1]) << ", "
                    << int(px[2]) << "), expected (" << clear_level << ", " << clear_level << ", " << clear_level
                    << ") +- " << channel_tolerance;
        }
    return ::testing::AssertionSuccess();
}
