// SPDX-License-Identifier: MIT
// Colours as the frame loop and the pictures name them.
#pragma once

#include <cmath>
#include <cstdint>

struct rgba_colour {
    float r, g, b, a;
};

// Every frame starts cleared to this unless --background names another:
// dark grey, opaque.
inline constexpr rgba_colour clear_colour{0.1f, 0.1f, 0.1f, 1.0f};

// The curve's colour unless --colour names another: a warm amber.  It is
// the initial value of the uniform point_colour in shaders/fragment.glsl,
// which a plain run leaves as it is; an SVG draws in this one.
inline constexpr rgba_colour point_colour{1.0f, 0.78f, 0.35f, 1.0f};

// A colour as the user names it, 8 bits a channel.
struct rgb_colour {
    unsigned char r = 0, g = 0, b = 0;
};

// The colour in the framebuffer's 8 bits a channel, 0xRRGGBB.
inline std::uint32_t pixel_value(const rgba_colour& c)
{
    auto byte = [](float channel) { return std::uint32_t(std::lround(channel * 255.0f)); };
    return byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

inline std::uint32_t pixel_value(const rgb_colour& c)
{
    return std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
}

// c as the shaders and glClearColor take it, opaque.
inline rgba_colour rgba_of(const rgb_colour& c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f}; }
