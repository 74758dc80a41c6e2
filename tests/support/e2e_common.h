// SPDX-License-Identifier: MIT
// The end-to-end tests' pieces: a running gyrel with its window, the checks
// of how a finished run ended (and of a run that must keep going, then
// close cleanly), waits for its pictures, the S key's line and names, and
// probes of what a picture shows: the clear colour, the curve's pixels,
// the circle of zero bytes.
//
// Needs the libraries beside it that start the program and watch its
// window, child_process and x11_probe, which a test program declared
// RUNS_GYREL (or with a recorder) in tests/CMakeLists.txt is linked with.
#pragma once

#include "child_process.h"
#include "pixels.h"
#include "temp_files.h"
#include "x11_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// Starts the run and waits for its window, on the X display named
// (DISPLAY's when empty: the run's own environment names the same one).
// Without a window the process is collected and the failure gives how it
// ended and whatever it wrote.
inline ::testing::AssertionResult start_with_window(running_gyrel& r, const launch& l = {},
                                                   const std::string& display = "")
{
    r.dpy = open_display(display);
    r.proc = start_gyrel(l);
    r.window = find_window(r.dpy, "gyrel", r.proc.pid, window_timeout_s, [&] { return gyrel_running(r.proc); });
    if (r.window)
        return ::testing::AssertionSuccess();
    run_result res = gyrel_running(r.proc) ? kill_gyrel(r.proc) : wait_gyrel(r.proc, 1.0);
    return ::testing::AssertionFailure() << "no gyrel window; status " << res.status << " signal " << res.signal
                                         << "\nstdout: " << res.out << "\nstderr: " << res.err;
}

// Runs l to its end, as a run that ends by itself does (a failure, an
// answered option, a snapshot), and collects it; killed past the window
// timeout, which such a run must stay well within.
inline run_result run_to_its_end(const launch& l)
{
    gyrel_process p = start_gyrel(l);
    return wait_gyrel(p, window_timeout_s);
}

// Closes the window as a window manager would and collects the process.
inline run_result close_gyrel(running_gyrel& r)
{
    send_close_request(r.dpy, r.window);
    return wait_gyrel(r.proc, close_timeout_s);
}

// Runs l until its window shows, then closes it at once; a run that shows
// no window fails the test.
inline run_result run_until_closed(const launch& l)
{
    running_gyrel r;
    ::testing::AssertionResult started = start_with_window(r, l);
    EXPECT_TRUE(started);
    return started ? close_gyrel(r) : run_result{};
}

// The finished run ended through exit with status, in time, having written
// exactly out and err; a failure names every difference.
inline ::testing::AssertionResult expect_exit(const run_result& res, int status, const std::string& out,
                                              const std::string& err)
{
    std::ostringstream why;
    if (res.timed_out)
        why << "\ndid not end in time and was killed; its stacks:\n" << res.stacks;
    if (!res.exited)
        why << "\nended by signal " << res.signal << (res.core_dumped ? ", core dumped" : "") << ", expected status "
            << status;
    else if (res.status != status)
        why << "\nexit status " << res.status << ", expected " << status;
    if (res.out != out)
        why << "\nstandard output " << ::testing::PrintToString(res.out) << ",\n  expected "
            << ::testing::PrintToString(out);
    if (res.err != err)
        why << "\nstandard error " << ::testing::PrintToString(res.err) << ",\n  expected "
            << ::testing::PrintToString(err);
    if (why.str().empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the run did not end as expected:" << why.str();
}

// A run that must keep going: starts it and waits for its window, gives it
// half a second of frames, during which it must not end (a run that ends
// is told at once), then ends it with the close request, or with the key
// named by end_key (an X keysym name) when one is given.  It must then end
// at once, silently, with status 0.
inline void expect_runs_then_closes_cleanly(const launch& l, const char* end_key = nullptr)
{
    running_gyrel r;
    ASSERT_TRUE(start_with_window(r, l));
    wait_until([&] { return !gyrel_running(r.proc); }, 0.5);
    // Had it ended, the check below says how.
    EXPECT_TRUE(gyrel_running(r.proc)) << "ended within half a second of showing its window";
    if (end_key)
        ASSERT_TRUE(send_key(r.dpy, r.window, end_key)) << "no key " << end_key << " on this display";
    else
        send_close_request(r.dpy, r.window);
    EXPECT_TRUE(expect_exit(wait_gyrel(r.proc, close_timeout_s), 0, "", ""));
}

// Reads the window until a frame has been presented that satisfies ready
// (the first swaps can precede the window's mapping); gives the last image.
// Stops once the program has ended, with its window.
template <class Pred>
rgb_image wait_for_image(running_gyrel& r, Pred ready, double timeout_s = window_timeout_s)
{
    rgb_image img;
    wait_while_running(
        r.proc,
        [&] {
            img = read_window(r.dpy, r.window);
            return !img.rgb.empty() && ready(img);
        },
        timeout_s, 0.1);
    return img;
}

// Waits until the process has written a whole line on standard output (a
// path it saved, a report); false when none came within timeout_s, or the
// process ended without one.
inline bool wait_for_output_line(const gyrel_process& p, double timeout_s = window_timeout_s)
{
    return wait_while_running(p, [&] { return read_file(p.out_path).find('\n') != std::string::npos; }, timeout_s);
}

// The first pixel where two pictures differ, or success when they are the
// same size and the same to the bit.
inline ::testing::AssertionResult same_picture(const rgb_image& a, const rgb_image& b)
{
    if (a.width != b.width || a.height != b.height)
        return ::testing::AssertionFailure() << a.width << " x " << a.height << " against " << b.width << " x "
                                             << b.height;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!std::equal(a.at(x, y), a.at(x, y) + 3, b.at(x, y)))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") from the top left is "
                                                     << describe_pixel(a.at(x, y)) << " against "
                                                     << describe_pixel(b.at(x, y));
    return ::testing::AssertionSuccess();
}

// The S key's line, "PATH: RECIPE": the saved frame's path (its name,
// gyrel-YYYYMMDD-HHMMSS[-N].png, holds no ": ") and the frame's recipe;
// the whole line as the path when it has no recipe.
struct saved_frame_line {
    std::string path, recipe;
};

inline saved_frame_line split_saved_line(const std::string& line)
{
    std::size_t at = line.find(".png: ");
    if (at == std::string::npos)
        return {line, ""};
    return {line.substr(0, at + 4), line.substr(at + 6)};
}

// The name the S key gives a frame saved at t, in the local time of the
// test (which its runs share): gyrel-YYYYMMDD-HHMMSS.png, suffix before
// the extension.
inline std::string frame_name(std::time_t t, const std::string& suffix = "")
{
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return std::string("gyrel-") + stamp + suffix + ".png";
}

// Waits until the window has shown n pictures unlike the one before, each
// a frame presented after the call (in the clock-driven mode every frame
// differs); false when fewer came within timeout_s, or the program ended
// first.  Two are enough for a frame loop to have polled the events queued
// before the call.
inline bool wait_for_new_frames(running_gyrel& r, int n, double timeout_s = window_timeout_s)
{
    rgb_image last = read_window(r.dpy, r.window);
    return wait_while_running(
        r.proc,
        [&] {
            rgb_image img = read_window(r.dpy, r.window);
            if (!img.rgb.empty() && img.rgb != last.rgb) {
                last = std::move(img);
                --n;
            }
            return n <= 0;
        },
        timeout_s, 0.02);
}

// Every pixel of the rectangle is the clear colour; reports the first miss.
inline ::testing::AssertionResult rect_is_clear(const rgb_image& img, int x0, int y0, int w, int h)
{
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            if (!near_colour(img.at(x, y), clear_colour))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") from the top left is "
                                                     << describe_pixel(img.at(x, y)) << ", expected "
                                                     << describe(clear_colour) << " +- " << channel_tolerance;
        }
    return ::testing::AssertionSuccess();
}

// A window's picture read whole: a capture can catch it half copied by a
// swap, so a test that reads a frame waits until all four corners show the
// clear colour, not only the first one copied.
inline bool corners_cleared(const rgb_image& img)
{
    return img.width > 0 && img.height > 0 && near_colour(img.at(0, 0), clear_colour)
        && near_colour(img.at(img.width - 1, 0), clear_colour) && near_colour(img.at(0, img.height - 1), clear_colour)
        && near_colour(img.at(img.width - 1, img.height - 1), clear_colour);
}

// The pixels of the point colour, and the box that holds them.
struct lit_pixels {
    int n = 0;
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1;  // from the top left
};

inline lit_pixels find_lit(const rgb_image& img)
{
    lit_pixels l{0, img.width, -1, img.height, -1};
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (near_colour(img.at(x, y), point_colour)) {
                ++l.n;
                l.x0 = std::min(l.x0, x), l.x1 = std::max(l.x1, x), l.y0 = std::min(l.y0, y), l.y1 = std::max(l.y1, y);
            }
    return l;
}

// Three zero bytes give a circle of radius 0.5 about the centre (big_r 0,
// small_r 0.5, d 0) from the second frame on.  In a picture of w x h it
// spans the middle half of each axis, to two pixels, when the viewport
// covers the whole framebuffer; a stretched window stretches it to an
// ellipse.
inline ::testing::AssertionResult shows_centred_circle(const rgb_image& img, int w, int h)
{
    lit_pixels l = find_lit(img);
    int left = w / 4, right = w * 3 / 4, top = h / 4, bottom = h * 3 / 4;
    if (img.width == w && img.height == h && l.n > 100 && std::abs(l.x0 - left) <= 2 && std::abs(l.x1 - right) <= 2
        && std::abs(l.y0 - top) <= 2 && std::abs(l.y1 - bottom) <= 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << l.n << " lit pixels in the box x " << l.x0 << ".." << l.x1 << " y "
                                         << l.y0 << ".." << l.y1 << " of a " << img.width << " x " << img.height
                                         << " picture; expected x " << left << ".." << right << " y " << top
                                         << ".." << bottom << " +- 2 in " << w << " x " << h;
}
