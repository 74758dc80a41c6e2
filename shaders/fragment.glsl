// SPDX-License-Identifier: MIT
#version 430 core
// Every point in one colour: a warm amber that stands out on the dark grey
// background, unless the host sets another (--colour).
//
// With a wide pen (vertex.glsl) only the pixels within pen_radius of the
// stroke are kept: a stroke with round ends.  A one-pixel point keeps its
// pixel: pen_radius is 0 there, and so is its distance from the stroke.
uniform vec3 point_colour = vec3(1.0, 0.78, 0.35);
uniform float pen_radius = 0.0;
in vec2 from_start;
flat in float stroke_length;
out vec4 colour;

void main()
{
    // Past either end the distance along the stroke to that end; between
    // them 0.
    float beyond = max(max(-from_start.x, from_start.x - stroke_length), 0.0);
    if (beyond * beyond + from_start.y * from_start.y > pen_radius * pen_radius)
        discard;
    colour = vec4(point_colour, 1.0);
}
