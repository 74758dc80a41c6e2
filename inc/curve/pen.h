// SPDX-License-Identifier: MIT
// The pen: how wide the curve is drawn, in pixels of the picture, and which
// neighbouring points it joins.  One measure for the window, the PNG, the
// recordings and the SVG.
//
// The curve is 46080 points.  At 600 x 600 pixels the points of a smooth
// stretch lie a pixel or so apart, and one-pixel points light pixels that
// touch: the eye sees a line.  In a larger picture the same points spread
// apart in proportion (four times as far at 2400 x 2400), and one-pixel
// points fall apart into dust.  So the pen grows with the picture: its
// width is the larger side over 600 pixels, never below one pixel, and a
// picture of any size shows the curve as the 600 x 600 window does, only
// larger.  --pen W sets the width outright.
//
// The pen grows where the run asks for a picture of its own size (--size,
// --fullscreen) or names the pen; a run that asks neither draws one-pixel
// points at any size, as it always has, whatever size its window is given
// later or its display scales it to.  A desktop's surface (a screensaver's
// window, a wallpaper) draws the window's curve, one-pixel points and the
// plain frame's calls, unless --pen asks for more.
//
// A pen of one pixel (or less) draws as the program always has: each point
// one pixel, one draw call each.  A wider pen draws each point as a round
// dot of its width and joins it to the point before it with a stroke of
// that width, round at both ends, wherever the two lie at most
// join_reach_pens widths apart (1.5 pixels for a one-pixel pen: the step
// at which one-pixel points still light pixels that touch).  A longer step
// is a gap, as it is in the window at 600 x 600.  The SVG joins its lines
// by the same rule and strokes them with the same width.
#pragma once

#include "gyrel.h"

struct options;  // command_line.h

// The picture size at which a one-pixel pen draws the curve as one line.
inline constexpr int plain_side_px = 600;

// Neighbours at most this many pen widths apart are joined.
inline constexpr double join_reach_pens = 1.5;

// The widest pen --pen takes, in pixels: well past the grown pen of the
// largest picture the driver draws (27.3 at 16384 pixels).  Each stroke's
// pixels are tested one by one: a 600 x 600 snapshot drawn with a pen of
// 64 pixels takes 0.6 s from start to end on llvmpipe with two cores, one
// of 255 pixels 7 s.
inline constexpr double widest_pen_px = 64;

// The pen a picture of width x height pixels grows to: its larger side
// over plain_side_px, at least 1.
double grown_pen_px(int width, int height);

// Whether the run's pen follows the picture's size or --pen: false for a
// run that asks for neither, which never draws but one-pixel points.
bool pen_follows_picture(const options& opt);

// The pen of a picture of width x height pixels in the run opt asks for:
// --pen's, or the grown pen where the pen follows the picture, or 1.
double pen_for(const options& opt, int width, int height);

// Whether a pen of pen_px draws more than one-pixel points.
inline bool pen_is_wide(double pen_px) { return pen_px > 1; }

// How far apart, in pixels, two neighbours may lie and still be joined by
// a pen of pen_px: join_reach_pens widths, and never less than for a
// one-pixel pen, which the window draws with as the thinnest it can.
double join_reach_px(double pen_px);

// Whether a pen of pen_px joins the neighbours a and b in a picture of
// width x height pixels (a NaN position joins nothing).
bool pen_joins(const point& a, const point& b, int width, int height, double pen_px);
