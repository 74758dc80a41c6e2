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
    sleep_seconds(1.0);
    rgb_image second = wait_for_image(r, whole_with_curve);
    EXPECT_GT(find_lit(second).n, 200);
    EXPECT_NE(first.rgb, second.rgb) << "two snapshots a second apart";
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

TEST(e2e_curve, time_mode_parameters_follow_the_clock)
{
    // Frames until the clock has run 3 s, over which the type takes more
    // than one value (its period is 2.3 s), however fast frames come.
    temp_file record;
    recording rec;
    {
        running_gyrel r;
        ASSERT_TRUE(start_with_window(r, launch{.env = recorder_env(GYREL_RECORDER, record.path)}));
        // The time of the last whole dispatch line written so far.
        auto clock_s = [&] {
            std::string text = read_file(record.path);
            text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n'));
            std::size_t line = text.rfind("\ndispatch ");
            std::size_t at = line == std::string::npos ? line : text.find(" time=", line);
            if (at == std::string::npos)
                return 0.0;
            std::size_t end = text.find_first_of(" \n", at + 6);
            return double(from_hex(text.substr(at + 6, end == std::string::npos ? end : end - at - 6)));
        };
        EXPECT_TRUE(wait_until([&] { return clock_s() >= 3.0; }, 60)) << "the clock stopped at " << clock_s() << " s";
        rec.result = close_gyrel(r);
    }
    read_record(record.path, &rec);
    EXPECT_TRUE(expect_exit(rec.result, 0, "", ""));
    const std::vector<frame_uniforms>& frames = rec.frames;
    ASSERT_GE(frames.size(), 2u);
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
    EXPECT_GE(types.size(), 2u) << "type changes within a few seconds";
    EXPECT_NE(frames.back().big_r, frames[1].big_r);
}

}  // namespace
