// SPDX-License-Identifier: MIT
#include "curve_paths.h"

#include <algorithm>
#include <cmath>

namespace {

// A position in the picture, in pixels, y down.
struct spot {
    double x, y;
};

// Squared distances, in square pixels: compared with squared limits, they
// need no square root.
double distance2(spot a, spot b) { return (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y); }

double distance2_to_segment(spot p, spot a, spot b)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    double length2 = dx * dx + dy * dy;
    double u = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
    return distance2(p, {a.x + u * dx, a.y + u * dy});
}

// Points a segment may stand for: bounds the work of a straight stretch.
// A curve's segments span some 30 points at the tolerance.
constexpr std::size_t longest_span = 256;

void append_vertex(picture_line* line, spot s)
{
    picture_point p{std::int32_t(std::lround(s.x * 100)), std::int32_t(std::lround(s.y * 100))};
    if (line->empty() || line->back() != p)
        line->push_back(p);
}

// Whether the segment from run[anchor] to run[end] passes within the
// tolerance of every point between them.
bool stands_for(const std::vector<spot>& run, std::size_t anchor, std::size_t end, double tolerance2)
{
    for (std::size_t i = anchor + 1; i < end; ++i)
        if (distance2_to_segment(run[i], run[anchor], run[end]) > tolerance2)
            return false;
    return true;
}

// The run's first and last points, and between them vertices at points
// each as far along the run from the last as a segment can reach while it
// stands for the points it passes: the reach is found by doubling the
// span, then halving the step between the last span that stood and the
// first that did not, so that a segment of k points costs some k log k
// distances rather than k squared.
picture_line simplified(const std::vector<spot>& run, double tolerance2)
{
    picture_line line;
    append_vertex(&line, run.front());
    const std::size_t last = run.size() - 1;
    for (std::size_t anchor = 0; anchor < last;) {
        std::size_t limit = std::min(last, anchor + longest_span);
        // The farthest end known to stand, and the nearest known not to.
        std::size_t good = anchor + 1, bad = limit + 1;
        auto try_end = [&](std::size_t end) {
            if (stands_for(run, anchor, end, tolerance2))
                good = end;
            else
                bad = end;
        };
        for (std::size_t span = 2; bad > limit && anchor + span <= limit; span *= 2)
            try_end(anchor + span);
        if (bad > limit && good < limit)
            try_end(limit);
        while (bad <= limit && bad - good > 1)
            try_end(good + (bad - good) / 2);
        append_vertex(&line, run[good]);
        anchor = good;
    }
    return line;
}

}  // namespace

std::vector<picture_line> curve_lines(const point* points, std::uint32_t n_points, int width, int height,
                                      double pen_px)
{
    const double reach = join_reach_px(pen_px);
    const double tolerance = simplify_tolerance_pens * std::max(1.0, pen_px);
    std::vector<picture_line> lines;
    std::vector<spot> run;
    auto end_run = [&] {
        if (!run.empty())
            lines.push_back(simplified(run, tolerance * tolerance));
        run.clear();
    };
    for (std::uint32_t i = 0; i < n_points; ++i) {
        // The viewport's mapping of normalized device coordinates, y up;
        // the picture's y runs down from its top edge.
        double x = (double(points[i].position.x) + 1.0) * 0.5 * width;
        double y_up = (double(points[i].position.y) + 1.0) * 0.5 * height;
        // Where the window shows no pixel, the line breaks; a NaN is nowhere.
        if (!(x >= 0 && x < width && y_up >= 0 && y_up < height)) {
            end_run();
            continue;
        }
        spot s{x, height - y_up};
        if (!run.empty() && !(distance2(run.back(), s) <= reach * reach))
            end_run();
        run.push_back(s);
    }
    end_run();
    return lines;
}
