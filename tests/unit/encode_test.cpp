// SPDX-License-Identifier: MIT
// The PNG encoder in-process: whatever its filter and compression
// settings, the file decodes (by libpng's reader, which shares nothing with
// the writer's settings) to the frame's pixels to the bit, at its size, as
// 8-bit RGB.  Frames of the kinds the settings meet: the program's own (a
// field of one colour and a thin curve: long runs), noise that no run or
// match shortens, every byte value in every channel, and the odd sizes
// where row lengths are not multiples of anything.
#include "encode.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

// A frame of w x h whose pixel (x, y) is colour(x, y) as 0xRRGGBB.
frame_pixels make_frame(int w, int h, const std::function<std::uint32_t(int, int)>& colour)
{
    frame_pixels f;
    f.width = w;
    f.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t c = colour(x, y);
            f.rgb.insert(f.rgb.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
        }
    return f;
}

// The program's kind of frame: the dark grey field and a gold curve of
// single pixels (a rose of radius 0.8 of the half-size, sampled 46080 times).
frame_pixels curve_frame(int size)
{
    std::vector<bool> lit(std::size_t(size) * std::size_t(size));
    for (int i = 0; i < 46080; ++i) {
        double t = 32 * std::numbers::pi * i / 46080.0;
        double r = 0.8 * std::cos(2.2 * t);
        int x = int((r * std::cos(t) + 1) * 0.5 * size), y = int((r * std::sin(t) + 1) * 0.5 * size);
        lit[std::size_t(std::min(y, size - 1)) * std::size_t(size) + std::size_t(std::min(x, size - 1))] = true;
    }
    return make_frame(size, size, [&](int x, int y) {
        return lit[std::size_t(y) * std::size_t(size) + std::size_t(x)] ? 0xFFC759u : 0x1A1A1Au;
    });
}

struct decoded {
    bool read = false;
    int width = 0, height = 0, colour_type = -1, bit_depth = 0;
    std::vector<std::uint8_t> rgb;
};

void png_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The file decoded row by row as it is stored, with no transformation.
decoded read_back(std::FILE* fp)
{
    decoded d;
    std::rewind(fp);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return decoded{};
    }
    png_init_io(png, fp);
    png_read_info(png, info);
    d.width = int(png_get_image_width(png, info));
    d.height = int(png_get_image_height(png, info));
    d.colour_type = png_get_color_type(png, info);
    d.bit_depth = png_get_bit_depth(png, info);
    std::size_t row_bytes = png_get_rowbytes(png, info);
    d.rgb.resize(row_bytes * std::size_t(d.height));
    for (int y = 0; y < d.height; ++y)
        png_read_row(png, d.rgb.data() + std::size_t(y) * row_bytes, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    d.read = true;
    return d;
}

TEST(encode, png_decodes_to_the_frames_pixels)
{
    std::mt19937 noise(2027);
    struct {
        const char* label;
        frame_pixels frame;
    } const cases[] = {
        {"one pixel", make_frame(1, 1, [](int, int) { return 0x123456u; })},
        {"7 x 3: rows of 21 bytes", make_frame(7, 3, [](int x, int y) { return std::uint32_t(x * 37 + y * 91) * 0x10307u; })},
        {"one row of 4097", make_frame(4097, 1, [](int x, int) { return std::uint32_t(x) * 0x9E3779u; })},
        {"one column of 1000", make_frame(1, 1000, [](int, int y) { return y % 3 ? 0x1A1A1Au : 0xFFC759u; })},
        {"every byte value in each channel", make_frame(256, 3, [](int x, int y) { return std::uint32_t(x) << (8 * y); })},
        {"noise", make_frame(97, 64, [&](int, int) { return std::uint32_t(noise()) & 0xFFFFFFu; })},
        {"one colour", make_frame(600, 600, [](int, int) { return 0x1A1A1Au; })},
        {"a curve on the field, 600 x 600", curve_frame(600)},
        {"a curve on the field, 2400 x 2400", curve_frame(2400)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::FILE* fp = std::tmpfile();
        ASSERT_NE(fp, nullptr);
        ASSERT_TRUE(write_png(fp, c.frame, picture_notes{.software = "gyrel", .description = "a test frame"}));
        decoded d = read_back(fp);
        std::fclose(fp);
        ASSERT_TRUE(d.read) << "libpng could not read the file back";
        EXPECT_EQ(d.width, c.frame.width);
        EXPECT_EQ(d.height, c.frame.height);
        EXPECT_EQ(d.colour_type, PNG_COLOR_TYPE_RGB);
        EXPECT_EQ(d.bit_depth, 8);
        ASSERT_EQ(d.rgb.size(), c.frame.rgb.size());
        auto [ours, theirs] = std::mismatch(c.frame.rgb.begin(), c.frame.rgb.end(), d.rgb.begin());
        if (ours != c.frame.rgb.end()) {
            std::size_t at = std::size_t(ours - c.frame.rgb.begin());
            std::size_t pixel = at / 3;
            ADD_FAILURE() << "pixel (" << pixel % std::size_t(c.frame.width) << ", "
                          << pixel / std::size_t(c.frame.width) << ") channel " << at % 3 << ": written "
                          << int(*ours) << ", read back " << int(*theirs);
        }
    }
}

}  // namespace
