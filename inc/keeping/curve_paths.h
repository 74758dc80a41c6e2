// SPDX-License-Identifier: MIT
// The curve as lines, for vector pictures: the points in their order along
// the curve (the point array's order, t increasing), placed in a picture
// of width x height pixels as the viewport places them (x from the left
// edge, y from the top one), and joined wherever the window shows them as
// one continuous line.
//
// Two neighbours are joined where the pen joins them (pen.h: at most 1.5
// pen widths apart, the same rule the window draws by); a longer step
// starts a new line, and so does a point outside the picture (which the
// window does not show: it is left out).  A point with no near neighbour
// is a line of one vertex, a dot.  A line keeps only the vertices it needs
// to stay within simplify_tolerance_pens of the pen's width (at least
// that of a one-pixel pen) of every point it passes: each vertex is one of
// the points, at its own computed position (not a pixel's centre), rounded
// to a hundredth of a pixel.  Pure arithmetic on the positions: no GL.
#pragma once

#include "gyrel.h"
#include "pen.h"

#include <cstdint>
#include <vector>

// A tenth of the pen's width: no simplification is visible at any scale a
// picture is printed at, and a line of 0.2 px steps drawn with a one-pixel
// pen keeps one point in 30.
inline constexpr double simplify_tolerance_pens = 0.1;

// A vertex in hundredths of a pixel from the picture's top-left corner,
// as an SVG path writes it with two decimals.
struct picture_point {
    std::int32_t x, y;
    bool operator==(const picture_point&) const = default;
};

// One vertex (a dot), or two and more (a polyline), no two consecutive
// vertices the same.
using picture_line = std::vector<picture_point>;

// The lines of the n_points points, in the order of the points, for a pen
// of pen_px.  width and height are at least 1.
std::vector<picture_line> curve_lines(const point* points, std::uint32_t n_points, int width, int height,
                                      double pen_px = 1);
