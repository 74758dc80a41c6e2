// The running program's curve in its window: visible, moving with the
// clock, and filling the framebuffer after a resize.
#include "e2e_common.h"
#include "temp_files.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The pixels of the point colour, and the box that holds them.
int count_lit(const rgb_image& img, int* min_x = nullptr, int* max_x = nullptr, int* min_y = nullptr,
              int* max_y = nullptr)
{
    int n = 0, x0 = img.width, x1 = -1, y0 = img.height, y1 = -1;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (near_colour(img.at(x, y), point_colour)) {
                ++n;
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (min_x)
        *min_x = x0, *max_x = x1, *min_y = y0, *max_y = y1;
    return n;
}

TEST(e2e_curve, visible_and_moving_in_time_mode)
{
    running_gyrel r;
    ASSERT_TRUE(start_with_window(r));
    rgb_image first = wait_for_image(r, [](const rgb_image& i) { return count_lit(i) > 200; });
    EXPECT_GT(count_lit(first), 200) << "the curve is visible";
    EXPECT_TRUE(rect_is_clear(first, 0, 0, 40, 40));
    sleep_seconds(1.0);
    rgb_image second = read_window(r.dpy, r.window);
    EXPECT_GT(count_lit(second), 200);
    EXPECT_NE(first.rgb, second.rgb) << "two snapshots a second apart";
    EXPECT_TRUE(expect_exit(close_gyrel(r), 0, "", ""));
}

// Three zero bytes give a circle of radius 0.5 (big_r 0, small_r 0.5,
// d 0) from the second frame on; after a resize it fills the new
// framebuffer, stretched to an ellipse.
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
        // the circle spans half of each axis, centred: NDC +-0.5
        int left = s.w / 4, right = s.w * 3 / 4, top = s.h / 4, bottom = s.h * 3 / 4;
        auto fits = [&](const rgb_image& i) {
            int x0, x1, y0, y1;
            return i.width == s.w && i.height == s.h && count_lit(i, &x0, &x1, &y0, &y1) > 100
                && std::abs(x0 - left) <= 2 && std::abs(x1 - right) <= 2 && std::abs(y0 - top) <= 2
                && std::abs(y1 - bottom) <= 2;
        };
        rgb_image img = wait_for_image(r, fits, 20.0);
        int x0 = -1, x1 = -1, y0 = -1, y1 = -1;
        count_lit(img, &x0, &x1, &y0, &y1);
        EXPECT_TRUE(fits(img)) << "lit box x " << x0 << ".." << x1 << " y " << y0 << ".." << y1 << ", expected x "
                               << left << ".." << right << " y " << top << ".." << bottom << " +- 2 in "
                               << img.width << " x " << img.height;
    }
    EXPECT_TRUE(expect_exit(close_gyrel(r), 0, "", ""));
}

}  // namespace
