// SPDX-License-Identifier: MIT
// The curve as an SVG document that plotters, cutters and vector editors
// take as lines: the background a rectangle in a group (and Inkscape
// layer) of its own, "background", that a plotter's user can drop; the
// curve the lines of curve_paths.h, in the group "curve", stroked one
// point wide (1 px at the picture's size) with round caps and joins, so
// that a dot is a round spot and a line has no corners.  The picture's
// width and height are given in millimetres at SVG's 96 px to the inch,
// its viewBox in pixels: rendered at 96 dpi it is the window's size.  Its
// recipe, the text that says what made it, is its title, its description
// and its metadata.
#pragma once

#include "gyrel.h"

#include <cstdint>
#include <cstdio>
#include <string>

struct svg_look {
    std::uint32_t colour = 0;      // the curve's, 0xRRGGBB
    std::uint32_t background = 0;  // the paper's, 0xRRGGBB
    std::string title;             // what made the picture: "gyrel VERSION"
    std::string description;       // how to make it again
};

// Writes the whole document; false when a write fails.  The texts are
// UTF-8 without control characters (fail.h's escaped() makes them so).
bool write_curve_svg(std::FILE* fp, const point* points, std::uint32_t n_points, int width, int height,
                     const svg_look& look);
