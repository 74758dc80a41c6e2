// SPDX-License-Identifier: MIT
// The program's two GL programs, built from shaders/ under the working
// directory with the program's own shader builder, as every benchmark
// that draws frames needs them.  Needs a current GL context.
#pragma once

#include "shader.h"

struct programs {
    GLuint draw = 0, compute = 0;
};

inline programs build_programs()
{
    GLuint shaders[2] = {create_shader("shaders/vertex.glsl", GL_VERTEX_SHADER),
                         create_shader("shaders/fragment.glsl", GL_FRAGMENT_SHADER)};
    programs p;
    p.draw = create_program(shaders, 2);
    GLuint c = create_shader("shaders/gyrel.glsl", GL_COMPUTE_SHADER);
    p.compute = create_program(&c, 1);
    return p;
}
