// SPDX-License-Identifier: MIT
// --snapshot FILE.svg: the curve as lines that plotters, cutters and vector
// editors take as lines, which still looks like the window.  Each shape is
// saved twice at one moment of the standing clock, as an SVG and as a PNG
// (the same frame: pictures_test.cpp shows the PNG is the window's own);
// the SVG is checked as XML, counted in subpaths and dots, and rendered by
// librsvg at its own size, 96 dpi, against the PNG's lit pixels.
#include "commands.h"
#include "e2e_common.h"
#include "png_file.h"
#include "temp_files.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// A rendered pixel counts as lit when the curve covers about a third of it
// or more: it has come at least this far from the background towards the
// curve's colour, on the channel where the two differ most.  librsvg
// smooths the edges of a line one point wide over the two rows (or
// columns) it runs between, where the window lights one: at a half the
// recall of a line between rows falls, at a tenth its neighbours count.
constexpr double lit_coverage = 0.3;

double coverage(const std::uint8_t* px, colour background, colour curve)
{
    int channel = 0, most = -1;
    const int bg[3] = {background.r, background.g, background.b}, fg[3] = {curve.r, curve.g, curve.b};
    for (int c = 0; c < 3; ++c)
        if (std::abs(fg[c] - bg[c]) > most)
            most = std::abs(fg[c] - bg[c]), channel = c;
    return double(px[channel] - bg[channel]) / double(fg[channel] - bg[channel]);
}

struct match {
    int window_lit = 0, svg_lit = 0, both = 0;
    double recall() const { return window_lit ? double(both) / window_lit : 0; }
    double precision() const { return svg_lit ? double(both) / svg_lit : 0; }
};

// The window's lit pixels (not the clear colour) against the rendered
// SVG's, pixel for pixel.
match compare_lit(const rgb_image& png, const rgb_image& rendered)
{
    match m;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) {
            bool in_window = !near_colour(png.at(x, y), clear_colour);
            bool in_svg = coverage(rendered.at(x, y), clear_colour, point_colour) >= lit_coverage;
            m.window_lit += in_window, m.svg_lit += in_svg, m.both += in_window && in_svg;
        }
    return m;
}

// The subpaths of a path's data: each begins with M.
int count_of(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// Each shape's figures as measured when these tests were written (librsvg
// 2.54, llvmpipe), over the 600 x 600 picture:
//                       subpaths  dots   recall  precision
//   clock, first frame      1        0    0.978    0.865
//   constant star           1        0    0.986    0.906
//   dense cloud         46080    46080    0.982    0.823
//   ring, never closes  46080    46080    0.966    0.855
// The first frame's curve closes after two turns and is traced over
// itself eight times; the star's sixteen turns never quite close but
// every step is a fraction of a pixel.  The cloud's and the ring's
// neighbours lie 2 to 3 pixels apart: each point is a dot of its own, as
// the window shows it; joined, the ring would fill solid.
TEST(e2e_svg, lines_where_the_window_shows_lines_and_dots_where_it_shows_points)
{
    ASSERT_TRUE(have_command("rsvg-convert")) << "rsvg-convert is missing: scripts/setup installs librsvg2-bin";
    ASSERT_TRUE(have_command("xmllint")) << "xmllint is missing: scripts/setup installs libxml2-utils";
    struct {
        const char* label;
        std::string data;  // the data file's bytes; none for the clock-driven mode
        const char* at;
        int most_subpaths;
        int fewest_dots;
    } const shapes[] = {
        {.label = "the clock's first frame", .data = "", .at = "0", .most_subpaths = 50, .fewest_dots = 0},
        {.label = "a constant star", .data = "\x01\x01\x01", .at = "1", .most_subpaths = 50, .fewest_dots = 0},
        {.label = "a dense cloud", .data = "a7Q", .at = "1", .most_subpaths = 46080, .fewest_dots = 40000},
        {.label = "a ring that never closes", .data = "\x01\x0b\x64", .at = "1", .most_subpaths = 46080,
         .fewest_dots = 40000},
    };
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.label);
        temp_dir dir;
        const fs::path svg = dir.path / "shot.svg", png = dir.path / "shot.png", rendered = dir.path / "rendered.png";
        for (const fs::path& out : {svg, png}) {
            std::vector<std::string> args = {"--snapshot", out.string(), "--at", s.at};
            if (!s.data.empty())
                args.push_back(dir.file("data", s.data));
            EXPECT_TRUE(expect_exit(run_to_its_end(launch{.args = args}), 0, "", "")) << out;
        }
        command_result valid = run_command("xmllint --noout " + quoted(svg));
        EXPECT_EQ(valid.status, 0) << valid.output;

        const std::string root = "/" + xml_element("svg");
        EXPECT_EQ(xml_value(svg, root + "/@width"), "158.75mm") << "600 px at 96 to the inch";
        EXPECT_EQ(xml_value(svg, root + "/@height"), "158.75mm");
        EXPECT_EQ(xml_value(svg, root + "/@viewBox"), "0 0 600 600");
        EXPECT_EQ(xml_value(svg, "count(" + root + "/" + xml_element("g") + "[@id='background']/" + xml_element("rect") + ")"), "1");
        const std::string curve = root + "/" + xml_element("g") + "[@id='curve']";
        EXPECT_EQ(xml_value(svg, "count(" + curve + ")"), "1");
        // Everything drawn is in the two groups.
        EXPECT_EQ(xml_value(svg, "count(//" + xml_element("path") + "[not(ancestor::" + xml_element("g") + ")])"), "0");
        std::string d = xml_value(svg, curve + "/" + xml_element("path") + "/@d");
        int subpaths = count_of(d, "M"), dots = count_of(d, "h0");
        EXPECT_GE(subpaths, 1);
        EXPECT_LE(subpaths, s.most_subpaths);
        EXPECT_GE(dots, s.fewest_dots);

        command_result r = run_command("rsvg-convert " + quoted(svg) + " -o " + quoted(rendered));
        ASSERT_EQ(r.status, 0) << r.output;
        png_picture from_svg = read_png(rendered.string()), from_png = read_png(png.string());
        ASSERT_TRUE(from_svg.read && from_png.read);
        ASSERT_EQ(from_svg.width, 600) << "rendered at the window's size";
        ASSERT_EQ(from_svg.height, 600);
        match m = compare_lit(from_png.rgb(), from_svg.rgb());
        EXPECT_GT(m.window_lit, 1000) << "a curve in the window";
        EXPECT_GE(m.recall(), 0.95) << m.both << " of the window's " << m.window_lit << " lit pixels";
        EXPECT_GE(m.precision(), 0.8) << m.both << " of the SVG's " << m.svg_lit << " lit pixels";
        std::printf("%s: %d subpaths, %d dots, recall %.3f, precision %.3f, %ju bytes\n", s.label, subpaths, dots,
                    m.recall(), m.precision(), std::uintmax_t(fs::file_size(svg)));
    }
}

}  // namespace
