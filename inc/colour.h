// SPDX-License-Identifier: MIT
// Colours as the frame loop and the pictures name them.
#pragma once

struct rgba_colour {
    float r, g, b, a;
};

// Every frame starts cleared to this unless --background names another:
// dark grey, opaque.
inline constexpr rgba_colour clear_colour{0.1f, 0.1f, 0.1f, 1.0f};

// A colour as the user names it, 8 bits a channel.
struct rgb_colour {
    unsigned char r = 0, g = 0, b = 0;
};
