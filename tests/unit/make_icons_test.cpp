// SPDX-License-Identifier: MIT
// tools/make_icons, the maker of the desktop icons, run on a picture whose
// shape is known: every icon is of its size, a tile of the picture's
// background on a transparent square, and shows the curve's colour where
// the picture does, scaled and centred; what is not a picture of a curve is
// refused.  (The icons installed, made from the program's own first frame,
// are held by tests/install/install_test.cpp.)
#include "commands.h"
#include "pixels.h"
#include "png_file.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#ifndef GYREL_MAKE_ICONS
#error "GYREL_MAKE_ICONS must name the icon maker"
#endif

namespace fs = std::filesystem;

namespace {

// Neither is one of the program's own colours: the icons must take theirs
// from the picture.
constexpr colour paper{32, 48, 64};
constexpr colour pen{224, 160, 16};

// The picture, 300 x 200: the two arms of a Γ in the pen's colour, one
// along the top and one down the left of the square (60, 40)-(160, 140),
// on the paper; and, far from it, a few pixels one step from the paper's
// colour, as a driver's rounding of the clear colour leaves them, which
// are paper too.
void write_picture(const fs::path& path)
{
    constexpr int w = 300, h = 200;
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
    auto set = [&](int x, int y, colour c) {
        std::uint8_t* p = &rgb[(std::size_t(y) * w + std::size_t(x)) * 3];
        p[0] = std::uint8_t(c.r), p[1] = std::uint8_t(c.g), p[2] = std::uint8_t(c.b);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            set(x, y, paper);
    for (int i = 0; i <= 100; ++i) {
        set(60 + i, 40, pen);
        set(60, 40 + i, pen);
    }
    for (int x : {250, 260, 270})
        set(x, 180, {paper.r + 1, paper.g, paper.b - 1});
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) << image.message;
}

int distance(const std::uint8_t* px, colour c)
{
    return std::abs(px[0] - c.r) + std::abs(px[1] - c.g) + std::abs(px[2] - c.b);
}

// The Γ in one icon of size pixels: opaque pixels nearer the pen's colour
// than the paper's are the curve.  The curve's box is square and centred,
// and fills most of the icon; the curve runs along the box's top and down
// its left, and leaves the rest of it to the tile, of the paper's colour.
// From 48 pixels up the line is wider than a pixel, and its middle is the
// pen's colour itself.
void expect_icon_shows_the_picture(const png_picture& icon, int size)
{
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    auto is_curve = [&](int x, int y) {
        const std::uint8_t* px = icon.at(x, y);
        return px[3] == 255 && distance(px, pen) < distance(px, paper);
    };
    int x0 = size, x1 = -1, y0 = size, y1 = -1, nearest = 1 << 30;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (is_curve(x, y)) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                nearest = std::min(nearest, distance(icon.at(x, y), pen));
            }
    ASSERT_GE(x1, 0) << "no pixel of the curve";
    for (auto [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}})
        EXPECT_EQ(icon.at(x, y)[3], 0) << "corner (" << x << ", " << y << ") is not transparent";

    // One pixel either way for the rounding of the line's edges.
    const int bw = x1 - x0 + 1, bh = y1 - y0 + 1;
    EXPECT_NEAR(bw, bh, 1) << "the curve's box is not square";
    EXPECT_NEAR(x0 + x1 + 1, size, 2) << "not centred across";
    EXPECT_NEAR(y0 + y1 + 1, size, 2) << "not centred down";
    EXPECT_GE(bw, size / 2) << "the curve fills too little of the icon";
    EXPECT_LT(bw, size) << "the curve leaves no tile around it";

    // The box in thirds: the top row and the left column hold the curve,
    // the four cells at the bottom right none of it.
    auto curve_in_cell = [&](int i, int j) {
        for (int y = y0 + j * bh / 3; y < y0 + (j + 1) * bh / 3; ++y)
            for (int x = x0 + i * bw / 3; x < x0 + (i + 1) * bw / 3; ++x)
                if (is_curve(x, y))
                    return true;
        return false;
    };
    for (auto [i, j] : {std::pair{0, 0}, {1, 0}, {2, 0}, {0, 1}, {0, 2}})
        EXPECT_TRUE(curve_in_cell(i, j)) << "no curve in the box's third (" << i << ", " << j << ")";
    for (auto [i, j] : {std::pair{1, 1}, {2, 1}, {1, 2}, {2, 2}})
        EXPECT_FALSE(curve_in_cell(i, j)) << "curve in the box's third (" << i << ", " << j << ")";
    const std::uint8_t* inside = icon.at(x0 + bw * 2 / 3, y0 + bh * 2 / 3);
    EXPECT_EQ(inside[3], 255);
    EXPECT_TRUE(near_colour(inside, paper, 1)) << describe_pixel(inside) << ", expected the paper's " << describe(paper);
    if (size >= 48) {
        EXPECT_LE(nearest, 3) << "no pixel of the pen's own colour " << describe(pen);
    }
}

TEST(make_icons, every_icon_shows_the_pictures_curve_in_its_colours)
{
    ASSERT_TRUE(have_command("rsvg-convert")) << "rsvg-convert is missing: scripts/setup installs librsvg2-bin";
    ASSERT_TRUE(have_command("xmllint")) << "xmllint is missing: scripts/setup installs libxml2-utils";
    temp_dir dir;
    fs::path picture = dir.path / "picture.png", out = dir.path / "icons";
    write_picture(picture);
    command_result made = run_command(quoted(GYREL_MAKE_ICONS) + " " + quoted(picture) + " " + quoted(out));
    ASSERT_EQ(made.status, 0) << made.output;

    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        SCOPED_TRACE(std::to_string(size) + " px");
        png_picture icon = read_png((out / (std::to_string(size) + "x" + std::to_string(size)) / "apps/gyrel.png").string());
        ASSERT_TRUE(icon.read);
        EXPECT_EQ(icon.colour_type, PNG_COLOR_TYPE_RGBA);
        expect_icon_shows_the_picture(icon, size);
    }

    SCOPED_TRACE("scalable, rendered at 64 and at 256 px");
    fs::path scalable = out / "scalable/apps/gyrel.svg";
    command_result valid = run_command("xmllint --noout " + quoted(scalable));
    EXPECT_EQ(valid.status, 0) << valid.output;
    for (int size : {64, 256}) {
        fs::path rendered = dir.path / ("scalable-" + std::to_string(size) + ".png");
        command_result r = run_command("rsvg-convert -w " + std::to_string(size) + " -h " + std::to_string(size) + " "
                                       + quoted(scalable) + " -o " + quoted(rendered));
        ASSERT_EQ(r.status, 0) << r.output;
        png_picture icon = read_png(rendered.string());
        ASSERT_TRUE(icon.read);
        expect_icon_shows_the_picture(icon, size);
    }
}

// What is not a picture with a curve in it makes no icons: one line, and
// status 1.
TEST(make_icons, refuses_what_holds_no_curve)
{
    temp_dir dir;
    std::vector<std::uint8_t> blank(std::size_t(40) * 30 * 3, 7);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 40;
    image.height = 30;
    image.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&image, (dir.path / "blank.png").c_str(), 0, blank.data(), 0, nullptr));
    dir.file("picture.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>\n");

    struct {
        const char* label;
        const char* name;
        std::string says;
    } const cases[] = {
        {"a picture of the background alone", "blank.png", "holds no curve"},
        {"a picture that is not a PNG", "picture.svg", "cannot read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::path out = dir.path / (std::string(c.name) + ".icons");
        command_result r = run_command(quoted(GYREL_MAKE_ICONS) + " " + quoted(dir.path / c.name) + " " + quoted(out));
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_EQ(r.output.rfind("make_icons: ", 0), 0u) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
        EXPECT_FALSE(fs::exists(out)) << "icons made";
    }
}

}  // namespace
