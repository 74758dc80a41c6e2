// SPDX-License-Identifier: MIT
#include "curve_paths.h"

#include <algorithm>
#include <cmath>

namespace {

// A position in the picture, in pixels, y down.
struct spot {
    double x, y;
};

double distance(spot a, spot b) { return std::hypot(b.x - a.x, b.y - a.y); }

double distance_to_segment(spot p, spot a, spot b)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    double length2 = dx * dx + dy * dy;
    double u = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
    return distance(p, {a.x + u * dx, a.y + u * dy});
}

// Points a segment may stand for: bounds the work of a straight stretch,
// where every point would otherwise be checked against every longer
// segment.  A curve's segments span some 30 points at the tolerance.
constexpr std::size_t longest_span = 256;

void append_vertex(picture_line* line, spot s)
{
    picture_point p{std::int32_t(std::lround(s.x * 100)), std::int32_t(std::lround(s.y * 100))};
    if (line->empty() || line->back() != p)
        line->push_back(p);
}

// The run's first and last points, and between them each point where the
// segment from the last vertex can no longer stand for the points it
// passes: every point left out lies within the tolerance of the segment
// that replaces it.
picture_line simplified(const std::vector<spot>& run)
{
    picture_line line;
    append_vertex(&line, run.front());
    std::size_t anchor = 0;
    for (std::size_t end = anchor + 2; end < run.size(); ++end) {
        bool fits = end - anchor <= longest_span;
        for (std::size_t i = anchor + 1; fits && i < end; ++i)
            fits = distance_to_segment(run[i], run[anchor], run[end]) <= simplify_tolerance_px;
        if (!fits) {
            anchor = end - 1;
            append_vertex(&line, run[anchor]);
        }
    }
    append_vertex(&line, run.back());
    return line;
}

}  // namespace

std::vector<picture_line> curve_lines(const point* points, std::uint32_t n_points, int width, int height)
{
    std::vector<picture_line> lines;
    std::vector<spot> run;
    auto end_run = [&] {
        if (!run.empty())
            lines.push_back(simplified(run));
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
        if (!run.empty() && !(distance(run.back(), s) <= join_distance_px))
            end_run();
        run.push_back(s);
    }
    end_run();
    return lines;
}
