// SPDX-License-Identifier: MIT
// The curve as lines (curve_paths.h) on hand-made point lists, placed by
// the pixel they should land on; and the SVG document around them
// (encode.h), read back through a real XML parser (xmllint).
#include "commands.h"
#include "curve_paths.h"
#include "encode.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The point that lands at (x, y) pixels from the top-left corner of a
// width x height picture: the inverse of the viewport's mapping, y up.
point at(double x, double y, int width = 200, int height = 100)
{
    point p{};
    p.position.x = float(x * 2.0 / width - 1.0);
    p.position.y = float(1.0 - y * 2.0 / height);
    return p;
}

// Points from (x0, y) to (x1, y) every step pixels.
std::vector<point> along_x(double x0, double x1, double y, double step)
{
    std::vector<point> run;
    for (double x = x0; x <= x1 + 1e-9; x += step)
        run.push_back(at(x, y));
    return run;
}

std::vector<point> joined(std::vector<std::vector<point>> parts)
{
    std::vector<point> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::string shown(const std::vector<picture_line>& lines)
{
    std::ostringstream o;
    for (const picture_line& line : lines) {
        o << "\n  {";
        for (picture_point p : line)
            o << " (" << p.x << ", " << p.y << ")";
        o << " }";
    }
    return lines.empty() ? "(none)" : o.str();
}

TEST(curve_lines, joined_where_the_window_shows_a_line)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto raw = [](float x, float y) {
        point p{};
        p.position.x = x, p.position.y = y;
        return p;
    };
    struct {
        const char* label;
        std::vector<point> points;
        std::vector<picture_line> lines;  // in hundredths of a pixel
        int width = 200, height = 100;
        double pen = 1;  // pixels
    } const cases[] = {
        {.label = "a straight run is one line of its two ends",
         .points = along_x(10, 15, 20, 0.5),
         .lines = {{{1000, 2000}, {1500, 2000}}}},
        {.label = "a corner is kept",
         .points = joined({along_x(10, 14, 10, 0.5), {at(14, 10.5), at(14, 11), at(14, 11.5), at(14, 12)}}),
         .lines = {{{1000, 1000}, {1400, 1000}, {1400, 1200}}}},
        {.label = "a step just within 1.5 px joins",
         .points = {at(10, 10), at(11.49, 10)},
         .lines = {{{1000, 1000}, {1149, 1000}}}},
        {.label = "a step just beyond 1.5 px starts a new line",
         .points = {at(10, 10), at(11, 10), at(12.51, 10), at(13.5, 10)},
         .lines = {{{1000, 1000}, {1100, 1000}}, {{1251, 1000}, {1350, 1000}}}},
        {.label = "a diagonal step is measured as a distance",
         .points = {at(10, 10), at(11.1, 11.1)},
         .lines = {{{1000, 1000}}, {{1110, 1110}}}},
        {.label = "a point with no near neighbour is a dot",
         .points = {at(10, 10), at(11, 10), at(50, 50), at(90, 10), at(91, 10)},
         .lines = {{{1000, 1000}, {1100, 1000}}, {{5000, 5000}}, {{9000, 1000}, {9100, 1000}}}},
        {.label = "points that round to one position are a dot",
         .points = {at(10, 10), at(10.001, 10), at(10.002, 10.001)},
         .lines = {{{1000, 1000}}}},
        {.label = "coordinates keep the point's own position, not its pixel's centre",
         .points = {at(10.13, 20.87), at(10.64, 21.2)},
         .lines = {{{1013, 2087}, {1064, 2120}}}},
        {.label = "a point outside the picture is left out and breaks the line",
         .points = {at(197, 50), at(198, 50), at(199, 50), at(200.5, 50), at(199.5, 51), at(199.5, 101),
                    at(-0.5, 50), at(100, -0.5), at(10, 10)},
         .lines = {{{19700, 5000}, {19900, 5000}}, {{19950, 5100}}, {{1000, 1000}}}},
        {.label = "no position is nowhere: NaN and infinities are left out",
         .points = {at(10, 10), raw(nan, 0), at(11, 10), raw(0, inf), raw(-inf, nan), at(12, 10)},
         .lines = {{{1000, 1000}}, {{1100, 1000}}, {{1200, 1000}}}},
        // -1 and 1 are the picture's edges: the left and bottom ones hold
        // pixels, the right and top ones do not.
        {.label = "the edges of the picture",
         .points = {raw(-1, 0), raw(1, 0), raw(0, -1), raw(0, 1)},
         .lines = {{{0, 5000}}, {{10000, 10000}}}},
        {.label = "each axis is scaled to the picture's own size",
         .points = {raw(0.5f, 0.5f), raw(-0.5f, -0.5f)},
         .lines = {{{15000, 2500}}, {{5000, 7500}}}},
        {.label = "a tall picture", .points = {raw(0.5f, 0.5f)}, .lines = {{{7500, 10000}}}, .width = 100,
         .height = 400},
        {.label = "no points, no lines", .points = {}, .lines = {}},
        // The pen's reach grows with its width: 1.5 widths.
        {.label = "a pen of 4 px joins a step just within 6 px",
         .points = {at(10, 10), at(15.99, 10)}, .lines = {{{1000, 1000}, {1599, 1000}}}, .pen = 4},
        {.label = "a pen of 4 px breaks at a step just beyond 6 px",
         .points = {at(10, 10), at(16.01, 10)}, .lines = {{{1000, 1000}}, {{1601, 1000}}}, .pen = 4},
        {.label = "a pen under a pixel joins as a one-pixel pen",
         .points = {at(10, 10), at(11.49, 10), at(13, 10)}, .lines = {{{1000, 1000}, {1149, 1000}}, {{1300, 1000}}},
         .pen = 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<picture_line> lines
            = curve_lines(c.points.data(), std::uint32_t(c.points.size()), c.width, c.height, c.pen);
        EXPECT_EQ(lines, c.lines) << "got" << shown(lines) << "\nexpected" << shown(c.lines);
    }
}

// The distance from (x, y) to the segment from a to b, in pixels.
double distance_to(double x, double y, picture_point a, picture_point b)
{
    double ax = a.x / 100.0, ay = a.y / 100.0, dx = b.x / 100.0 - ax, dy = b.y / 100.0 - ay;
    double length2 = dx * dx + dy * dy;
    double u = length2 > 0 ? std::fmax(0.0, std::fmin(1.0, ((x - ax) * dx + (y - ay) * dy) / length2)) : 0.0;
    return std::hypot(x - (ax + u * dx), y - (ay + u * dy));
}

void expect_few_vertices_near_every_point(double pen)
{
    constexpr double radius = 50, step = 0.2;
    constexpr double rounding = 0.005 * 1.4143;  // half a hundredth, on both axes
    const double scale = pen;
    const int width = int(200 * scale), height = int(100 * scale);
    const double cx = width / 2.0, cy = height / 2.0;
    std::vector<point> points;
    std::vector<std::pair<double, double>> where;
    const int n = int(2 * M_PI * radius / step);  // the same points at any scale
    for (int i = 0; i < n; ++i) {
        double a = 2 * M_PI * i / n;
        where.emplace_back(cx + scale * radius * std::cos(a), cy + scale * radius * std::sin(a));
        points.push_back(at(where.back().first, where.back().second, width, height));
    }
    std::vector<picture_line> lines = curve_lines(points.data(), std::uint32_t(points.size()), width, height, pen);
    ASSERT_EQ(lines.size(), 1u);
    const picture_line& line = lines[0];
    EXPECT_LT(line.size(), points.size() / 10) << "vertices kept of " << points.size();
    EXPECT_GT(line.size(), 20u) << "a circle needs more than a polygon of a few sides";
    // The vertices are points of the curve, in its order.
    std::size_t next = 0;
    for (picture_point v : line) {
        while (next < where.size() && (std::lround(where[next].first * 100) != v.x
                                       || std::lround(where[next].second * 100) != v.y))
            ++next;
        ASSERT_LT(next, where.size()) << "vertex (" << v.x << ", " << v.y << ") is no point, or out of order";
    }
    double worst = 0;
    for (auto [x, y] : where) {
        double nearest = 1e9;
        for (std::size_t i = 0; i + 1 < line.size(); ++i)
            nearest = std::fmin(nearest, distance_to(x, y, line[i], line[i + 1]));
        worst = std::fmax(worst, nearest);
    }
    EXPECT_LE(worst, simplify_tolerance_pens * pen + rounding);
}

// A circle of 50 px radius in points 0.2 px apart, as the window's densest
// curves are: one line, which passes within the tolerance (and the rounding
// to hundredths) of every point, through a few of the points themselves.
// A wider pen keeps as few vertices as a circle of its scale needs: the
// same circle four times as large, drawn with a pen four times as wide.
TEST(curve_lines, a_curve_keeps_few_of_its_points_and_passes_near_every_one)
{
    for (double pen : {1.0, 4.0}) {
        SCOPED_TRACE("a pen of " + std::to_string(pen) + " px");
        expect_few_vertices_near_every_point(pen);
    }
}

// A straight run longer than any one segment may stand for, and a run that
// turns back on itself: the segment never cuts a point off that it passed.
TEST(curve_lines, a_run_that_turns_back_keeps_its_far_end)
{
    std::vector<point> out_and_back = joined({along_x(10, 60, 50, 0.25), along_x(10, 59.75, 50.01, 0.25)});
    std::reverse(out_and_back.begin() + 201, out_and_back.end());
    std::vector<picture_line> lines
        = curve_lines(out_and_back.data(), std::uint32_t(out_and_back.size()), 200, 100);
    ASSERT_EQ(lines.size(), 1u) << shown(lines);
    bool reaches_the_far_end = false;
    for (picture_point v : lines[0])
        reaches_the_far_end = reaches_the_far_end || v.x == 6000;
    EXPECT_TRUE(reaches_the_far_end) << shown(lines);
    EXPECT_EQ(lines[0].front(), (picture_point{1000, 5000}));
    EXPECT_EQ(lines[0].back(), (picture_point{1000, 5001}));
}

TEST(svg_encoder, the_document_around_the_lines)
{
    ASSERT_TRUE(have_command("xmllint")) << "xmllint is missing: scripts/setup installs libxml2-utils";
    std::vector<point> points = joined({along_x(10, 15, 20, 0.5), {at(50, 50)}});
    temp_file file;
    std::FILE* fp = std::fopen(file.path.c_str(), "w");
    ASSERT_TRUE(fp);
    graph g{};
    g.points = points.data();
    g.n_points = std::uint32_t(points.size());
    const picture_notes notes{.software = "gyrel 9 & <friends>", .description = "made \"here\" & there",
                              .colour = 0x12ab34, .background = 0x0000ff};
    EXPECT_TRUE(write_svg(fp, 200, 100, &g, notes));
    std::fclose(fp);

    command_result valid = run_command("xmllint --noout " + ::quoted(file.path));
    ASSERT_EQ(valid.status, 0) << valid.output;
    const std::string svg = "/" + xml_element("svg"), g_background = svg + "/" + xml_element("g") + "[@id='background']",
                      g_curve = svg + "/" + xml_element("g") + "[@id='curve']";
    const std::string metadata = svg + "/" + xml_element("metadata") + "//";
    struct {
        const char* what;
        std::string expression;
        std::string value;
    } const facts[] = {
        // 200 and 100 px at 96 to the inch.
        {"width in millimetres", svg + "/@width", "52.916667mm"},
        {"height in millimetres", svg + "/@height", "26.458333mm"},
        {"viewBox in pixels", svg + "/@viewBox", "0 0 200 100"},
        {"title", svg + "/" + xml_element("title"), notes.software},
        {"description", svg + "/" + xml_element("desc"), notes.description},
        {"metadata's description", metadata + xml_element("description"), notes.description},
        {"metadata's tool", metadata + xml_element("CreatorTool"), notes.software},
        {"background fills the picture", g_background + "/" + xml_element("rect") + "/@width", "200"},
        {"background's colour", g_background + "/" + xml_element("rect") + "/@fill", "#0000ff"},
        {"background is a layer", g_background + "/@*[local-name()='groupmode']", "layer"},
        {"curve is a layer", g_curve + "/@*[local-name()='groupmode']", "layer"},
        {"curve's colour", g_curve + "/@stroke", "#12ab34"},
        {"one pixel wide, in millimetres", g_curve + "/@stroke-width", "0.264583mm"},
        {"round caps", g_curve + "/@stroke-linecap", "round"},
        {"round joins", g_curve + "/@stroke-linejoin", "round"},
        {"no fill", g_curve + "/@fill", "none"},
        // The parser turns the newline between subpaths into a space.
        {"the lines, and the dot", g_curve + "/" + xml_element("path") + "/@d", "M10 20L15 20 M50 50h0"},
    };
    for (const auto& f : facts)
        EXPECT_EQ(xml_value(file.path, f.expression), f.value) << f.what << ": " << f.expression;

    // A pen of 3 px and a background of none: the stroke's width in
    // millimetres, the dot still a dot, and no background layer at all.
    picture_notes wide = notes;
    wide.pen_px = 3;
    wide.transparent = true;
    fp = std::fopen(file.path.c_str(), "w");
    ASSERT_TRUE(fp);
    EXPECT_TRUE(write_svg(fp, 200, 100, &g, wide));
    std::fclose(fp);
    EXPECT_EQ(xml_value(file.path, g_curve + "/@stroke-width"), "0.79375mm");
    EXPECT_EQ(xml_value(file.path, "count(" + g_background + ")"), "0");
    EXPECT_EQ(xml_value(file.path, g_curve + "/" + xml_element("path") + "/@d"), "M10 20L15 20 M50 50h0");
}

}  // namespace
