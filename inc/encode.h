// SPDX-License-Identifier: MIT
// The picture formats a frame is saved in.  Each encoder writes the whole
// picture to a stream and says whether every byte reached it; where the
// stream goes is the caller's (file_place.h).
//
// A PNG holds the frame's pixels exactly, top row first.  An SVG holds the
// curve as vector graphics: the background, and a pixel-sized square for
// every point the window shows, where it shows it, in its colour; rendered
// at the framebuffer's size it gives the window's picture.
#pragma once

#include "frame.h"
#include "gyrel.h"

#include <cstdint>
#include <cstdio>
#include <string>

enum class picture_format { png, svg };

// The format a file's name asks for by its extension (.png or .svg, in
// either case); false for any other.
bool picture_format_of(const std::string& name, picture_format* format);

bool write_png(std::FILE* fp, const frame_pixels& frame);

// background: the colour the frame was cleared to, as 0xRRGGBB.
bool write_svg(std::FILE* fp, const frame_pixels& frame, const graph* g, std::uint32_t background);

// The frame in format: g and background serve the SVG only.
bool write_picture(std::FILE* fp, picture_format format, const frame_pixels& frame, const graph* g,
                   std::uint32_t background);
