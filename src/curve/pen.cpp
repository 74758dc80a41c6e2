// SPDX-License-Identifier: MIT
#include "pen.h"

#include "command_line.h"

#include <algorithm>

// The longer side sets the pen, one pixel for each plain_side_px, and smaller windows keep a full
// pixel.
double grown_pen_px(int width, int height)
{
    return std::max(1.0, double(std::max(width, height)) / plain_side_px);
}

bool pen_follows_picture(const options& opt)
{
    return opt.pen || opt.width || opt.full_screen;
}

double pen_for(const options& opt, int width, int height)
{
    // A pen given in the options is returned as it stands, without the one-pixel floor.
    if (opt.pen)
        return *opt.pen;
    return pen_follows_picture(opt) ? grown_pen_px(width, height) : 1;
}

double join_reach_px(double pen_px)
{
    // Pens thinner than a pixel reach as far as a one-pixel pen.
    return join_reach_pens * std::max(1.0, pen_px);
}

bool pen_joins(const point& a, const point& b, int width, int height, double pen_px)
{
    // Normalized device units to pixels: the viewport's half sides.
    double dx = (double(b.position.x) - double(a.position.x)) * 0.5 * width;
    double dy = (double(b.position.y) - double(a.position.y)) * 0.5 * height;
    double reach = join_reach_px(pen_px);
    // Comparing squares spares the root; a NaN position compares false and joins nothing.
    return dx * dx + dy * dy <= reach * reach;
}
