// SPDX-License-Identifier: MIT
// The running program's curve in its window: visible, moving with the
// clock, and filling the framebuffer after a resize.
#include "e2e_common.h"
#include "temp_files.h"

namespace {

TEST(e2e_curve, visible_and_moving_in_time_mode)
{
    running_gyrel r;
    ASSERT_TRUE(start_with_window(r));
    rgb_image first = wait_for_image(r, [](const rgb_image& i) { return find_lit(i).n > 200; });
    EXPECT_GT(find_lit(first).n, 200) << "the curve is visible";
    EXPECT_TRUE(rect_is_clear(first, 0, 0, 40, 40));
    sleep_seconds(1.0);
    rgb_image second = read_window(r.dpy, r.window);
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

}  // namespace
