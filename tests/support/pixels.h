// SPDX-License-Identifier: MIT
// The colours the program draws, in 8 bits a channel, and how far a pixel
// read back may stray from them, in the manner of piglit's probes.  A pixel
// is a pointer to its red byte, green and blue following: as a window's
// picture (rgb_image, 3 bytes a pixel) and glReadPixels' RGBA both give it.
//
// Offers the colours and the probe to any test program; needs nothing but
// the standard library.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

struct colour {
    int r, g, b;
};

// llvmpipe renders in 8 bits a channel; the tolerance covers the rounding of
// 0.1 * 255 and one step either way.
inline constexpr int channel_tolerance = 3;
// The clear colour, (0.1, 0.1, 0.1).
inline constexpr colour clear_colour{26, 26, 26};
// The point colour of shaders/fragment.glsl, (1.0, 0.78, 0.35).
inline constexpr colour point_colour{255, 199, 89};

// Each of the pixel's three channels within tol of want's.
inline bool near_colour(const std::uint8_t* px, colour want, int tol = channel_tolerance)
{
    return std::abs(px[0] - want.r) <= tol && std::abs(px[1] - want.g) <= tol && std::abs(px[2] - want.b) <= tol;
}

inline std::string describe(colour c)
{
    std::ostringstream o;
    o << "(" << c.r << ", " << c.g << ", " << c.b << ")";
    return o.str();
}

inline std::string describe_pixel(const std::uint8_t* px) { return describe({px[0], px[1], px[2]}); }
