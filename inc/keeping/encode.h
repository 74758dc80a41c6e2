// SPDX-License-Identifier: MIT
// The picture formats a frame is saved in.  Each encoder writes the whole
// picture to a stream and says whether every byte reached it; where the
// stream goes is the caller's (file_place.h).
//
// A PNG holds the frame's pixels exactly, top row first.  An SVG holds the
// curve as lines that plotters, cutters and vector editors take as lines
// (curve_paths.h): the background a rectangle in a group, and Inkscape
// layer, of its own ("background"), that a plotter's user can drop; the
// curve in another ("curve"), stroked one point wide (1 px at the
// picture's size) with round caps and joins, so that a dot is a round spot
// and a line has no corners.  Its width and height are in millimetres at
// SVG's 96 px to the inch and its viewBox in pixels: rendered at 96 dpi it
// has the window's size, and looks like the window's picture.
//
// Each carries the picture's notes: the program that made it, and its
// recipe (recipe.h).  A PNG has them as the text chunks Software and
// Description (tEXt, or iTXt where the text is not ASCII: tEXt is
// Latin-1), an SVG as its title, its description and its metadata.
#pragma once

#include "formats.h"
#include "frame.h"
#include "gyrel.h"

#include <cstdint>
#include <cstdio>
#include <string>

// What a picture says about itself, and the colours the SVG draws in.  The
// texts are UTF-8 without control characters (fail.h's escaped() makes
// them so).
struct picture_notes {
    std::string software;          // "gyrel VERSION"
    std::string description;       // the recipe: what made the frame, and how to make it again
    std::uint32_t colour = 0;      // the curve's, 0xRRGGBB
    std::uint32_t background = 0;  // the colour the frame was cleared to, 0xRRGGBB
};

// A large frame's rows are deflated in strips on several threads at once
// (as many as it has 2 MiB of rows, up to 8 and the processors this
// process may use) and joined into one stream: the file is a PNG as any
// other, in a fraction of the time.
bool write_png(std::FILE* fp, const frame_pixels& frame, const picture_notes& notes);

// write_png in strips strips (at least 1, at most a row each), whatever
// the frame's size: for the tests and the benchmark.
bool write_png_in_strips(std::FILE* fp, const frame_pixels& frame, const picture_notes& notes, int strips);

// The points of g in a picture of width x height pixels.
bool write_svg(std::FILE* fp, int width, int height, const graph* g, const picture_notes& notes);

// The frame in format: g serves the SVG only, which takes the frame's size.
bool write_picture(std::FILE* fp, file_format format, const frame_pixels& frame, const graph* g,
                   const picture_notes& notes);
