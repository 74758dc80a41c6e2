// SPDX-License-Identifier: MIT
#version 430 core
// A warm gold that stands out on the dark grey background.
out vec4 colour;

void main()
{
    colour = vec4(1.0, 0.78, 0.35, 1.0);
}
