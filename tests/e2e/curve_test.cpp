// SPDX-License-Identifier: MIT
// The running program's curve and its animation: visible in its window,
// moving with the clock, filling the framebuffer after a resize; and what
// each frame of the clock-driven mode hands to the compute pass, recorded
// by a pass-through preload on the real driver, against the curves'
// formulas.  The file-driven mode's parameters: data_file_test.cpp.
#include "e2e_common.h"
#include "frame_shape.h"
#include "recording.h"
#include "temp_files.h"

#include <cmath>
#include <set>

namespace {

TEST(e2e_curve, visible_and_moving_in_time_mode)
{
    running_gyrel r;
    ASSERT_TRUE(start_with_window(r));
    // Each picture read whole (corners_cleared), the curve in it.
    auto whole_with_curve = [](const rgb_image& i) { return corners_cleared(i) && find_lit(i).n > 200; };
    rgb_image first = wait_for_image(r, whole_with_curve);
    EXPECT_GT(find_lit(first).n, 200) << "the curve is visible";
    EXPECT_TRUE(rect_is_clear(first, 0, 0, 40, 40));
    // A later frame, whole, shows the curve moved.
    rgb_image second = wait_for_image(r, [&](const rgb_image& i) { return whole_with_curve(i) && i.rgb != first.rgb; });
    EXPECT_GT(find_lit(second).n, 200);
    EXPECT_NE(first.rgb, second.rgb) << "no picture unlike the first";
    EXPECT_TRUE(expect_exit(close_gyrel(r), 0, "", ""));
}

// The circle of three zero bytes fills the framebuffer after each resize,
// stretched to an ellipse.
TEST(e2e_curve, visible_in_file_mode_and_stretched_after_resize)
{
    temp_file data(std::string(3, '\0'));
    running_gyrel r;
    ASSERT_TRUE(start_with_window(r, launch{.args = {data.path}}));
    struct {
        int w, h;
    } const sizes[] = {{600, 600}, {800, 300}, {300, 500}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
        resize_window(r.dpy, r.window, s.w, s.h);
        rgb_image img = wait_for_image(r, [&](const rgb_image& i) { return shows_centred_circle(i, s.w, s.h); }, 20.0);
        EXPECT_TRUE(shows_centred_circle(img, s.w, s.h));
    }
    EXPECT_TRUE(expect_exit(close_gyrel(r), 0, "", ""));
}

// The type, int(2 sin(2.71828 t) - 1), holds one value for pi / 2.71828 s
// at most (about 1.16 s of the clock, while the sine is positive); every
// other value holds for less.  Seconds of the program's clock.
constexpr double longest_type_s = 3.14159265358979 / 2.71828;

TEST(e2e_curve, time_mode_parameters_follow_the_clock)
{
    // Recorded until a frame's update read the clock later than frame 1's
    // by more than any type holds, however many frames that takes: the
    // update of frame k reads it after frame k - 1's time.  The margin, 50
    // ms of the clock, takes that reading past a boundary by a change of
    // the sine far beyond its approximation's error.
    auto past_the_longest_type = [](const recording& so_far) {
        const std::vector<frame_uniforms>& f = so_far.frames;
        return f.size() >= 3 && f[f.size() - 2].time - f[1].time > longest_type_s + 0.05;
    };
    recording rec = record_run_until({}, past_the_longest_type, GYREL_RECORDER);
    EXPECT_TRUE(expect_exit(rec.result, 0, "", ""));
    const std::vector<frame_uniforms>& frames = rec.frames;
    ASSERT_TRUE(past_the_longest_type(rec)) << frames.size() << " frames, the clock not past a change of type";
    EXPECT_TRUE(shows(frames[0], initial_frame));
    // Bhaskara's worst error for these arguments
    constexpr double trig_error = 0.00164;
    std::set<int> types;
    for (std::size_t k = 1; k < frames.size(); ++k) {
        const frame_uniforms& f = frames[k];
        double t0 = frames[k - 1].time, dt = f.time - t0;
        ASSERT_GT(dt, 0) << "the clock runs, frame " << k;
        EXPECT_LE(std::fabs(f.big_r), 0.2f) << k;
        EXPECT_LE(std::fabs(f.small_r), 0.5f) << k;
        EXPECT_LE(std::fabs(f.d), 0.1f) << k;
        EXPECT_GE(f.type, -3) << k;
        EXPECT_LE(f.type, 1) << k;
        types.insert(f.type);
        // The update reads the clock between the two passes' readings: its
        // values lie within the curves' change over that interval.
        EXPECT_NEAR(f.big_r, 0.2 * std::sin(0.5 * t0), 0.2 * (0.5 * dt + trig_error)) << k;
        EXPECT_NEAR(f.small_r, 0.5 * std::cos(0.5 * t0), 0.5 * (0.5 * dt + trig_error)) << k;
        EXPECT_NEAR(f.d, -0.1 * std::sin(t0), 0.1 * dt + 0.2 * 2.1 * trig_error) << k;
        // Away from the boundaries between the types (sine at -1, -0.5, 0
        // and 1), the type is that of the true sine.
        double s = std::sin(2.71828 * t0), margin = 2.8 * dt + trig_error;
        bool clear_of_boundaries = std::fabs(s) > margin && std::fabs(s + 0.5) > margin && 1 - std::fabs(s) > margin;
        if (clear_of_boundaries) {
            EXPECT_EQ(f.type, int(2 * s - 1)) << "frame " << k << " at t = " << t0;
        }
    }
    EXPECT_GE(types.size(), 2u) << "the type did not change as the clock passed its boundaries";
    EXPECT_NE(frames.back().big_r, frames[1].big_r);
}

}  // namespace
