// SPDX-License-Identifier: MIT
// The real window module's context for in-process tests and benchmarks,
// opened once per program with the window hidden.  No display or no 4.3
// core context ends the program with init_window's message and status 1:
// a failure, never a skip.
#pragma once

#include "window_init.h"

inline GLFWwindow* shared_window()
{
    static GLFWwindow* window = [] {
        // GLFW keeps hints set before init_window adds its own.
        if (glfwInit())
            glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        return init_window();
    }();
    return window;
}
