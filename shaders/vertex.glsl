// SPDX-License-Identifier: MIT
#version 430 core
// One point per draw call, placed at the position the compute pass wrote,
// in normalized device coordinates.  No vertex attributes are read.
uniform vec2 position;

void main()
{
    gl_Position = vec4(position, 0.0, 1.0);
}
