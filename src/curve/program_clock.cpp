// SPDX-License-Identifier: MIT
#include "program_clock.h"

#include <GLFW/glfw3.h>

namespace {

bool fixed = false;
double fixed_seconds = 0;

}  // namespace

double program_time()
{
    return fixed ? fixed_seconds : glfwGetTime();
}

void fix_program_time(double seconds)
{
    fixed = true;
    fixed_seconds = seconds;
}
