// SPDX-License-Identifier: MIT
#version 430 core
// The pen's stroke (pen_vertex.glsl) in the curve's colour, the same as
// fragment.glsl's: only the pixels within pen_radius of the segment are
// kept, a stroke with round ends.
uniform vec3 point_colour = vec3(1.0, 0.78, 0.35);
uniform float pen_radius;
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
