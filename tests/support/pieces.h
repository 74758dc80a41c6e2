// SPDX-License-Identifier: MIT
// The connected pieces of a picture's curve: its pixels that are not the
// background, grouped where they touch, edges or corners (as one-pixel
// points a pixel apart diagonally touch).  A curve drawn as one line is one
// piece however long; one that falls apart into dots is as many pieces as
// dots.
//
// Offers count_pieces to any test program; needs rgb_image (x11_probe.h)
// and pixels.h.
#pragma once

#include "pixels.h"
#include "x11_probe.h"

#include <cstdint>
#include <vector>

// The pieces of the pixels farther than the tolerance from background.
inline int count_pieces(const rgb_image& img, colour background)
{
    const int w = img.width, h = img.height;
    std::vector<std::uint8_t> seen(std::size_t(w) * std::size_t(h), 0);
    auto lit = [&](int x, int y) { return !near_colour(img.at(x, y), background); };
    std::vector<int> stack;
    int pieces = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::size_t at = std::size_t(y) * std::size_t(w) + std::size_t(x);
            if (seen[at] || !lit(x, y))
                continue;
            ++pieces;
            seen[at] = 1;
            stack.assign({x, y});
            while (!stack.empty()) {
                int py = stack.back();
                stack.pop_back();
                int px = stack.back();
                stack.pop_back();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int nx = px + dx, ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                            continue;
                        std::size_t n = std::size_t(ny) * std::size_t(w) + std::size_t(nx);
                        if (seen[n] || !lit(nx, ny))
                            continue;
                        seen[n] = 1;
                        stack.push_back(nx);
                        stack.push_back(ny);
                    }
            }
        }
    return pieces;
}
