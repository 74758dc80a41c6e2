// SPDX-License-Identifier: MIT
#version 430 core
// Every point in one colour: a warm amber that stands out on the dark grey
// background, unless the host sets another (--colour).
uniform vec3 point_colour = vec3(1.0, 0.78, 0.35);
out vec4 colour;

void main()
{
    colour = vec4(point_colour, 1.0);
}
