// SPDX-License-Identifier: MIT
#version 430 core
// The pen wider than a pixel (the host's pen.h): each draw is a strip of
// four vertices, the rectangle that holds the stroke from previous to
// position (both where the compute pass placed the points, in normalized
// device coordinates), pen_radius wider than the segment on every side;
// the fragment stage keeps the pixels within pen_radius of the segment.
// Where previous is position, that is a round dot.  No vertex attributes
// are read.
uniform vec2 position;
uniform vec2 previous;
// Half the pen's width, in pixels.
uniform float pen_radius;
// Pixels per normalized device unit along x and y: half the viewport.
uniform vec2 pixels_per_unit;

// Where the fragment lies from the stroke's start, in pixels: along the
// stroke and across it; and the stroke's length, in pixels.
out vec2 from_start;
flat out float stroke_length;

void main()
{
    vec2 start = previous * pixels_per_unit;
    vec2 segment = position * pixels_per_unit - start;
    float len = length(segment);
    vec2 along = len > 0.0 ? segment / len : vec2(1.0, 0.0);
    vec2 across = vec2(-along.y, along.x);
    // Vertex 0 and 2 before the start, 1 and 3 past the end; 0 and 1 on
    // one side, 2 and 3 on the other: two triangles of a strip.
    vec2 corner = vec2((gl_VertexID & 1) == 0 ? -pen_radius : len + pen_radius,
                       (gl_VertexID & 2) == 0 ? -pen_radius : pen_radius);
    from_start = corner;
    stroke_length = len;
    gl_Position = vec4((start + along * corner.x + across * corner.y) / pixels_per_unit, 0.0, 1.0);
}
