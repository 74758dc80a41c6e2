// SPDX-License-Identifier: MIT
#include "surface.h"

// A thin layer over one GLFW window, which the other calls reach through the surface made here;
// surface_close only sets the flag that surface_should_close reads.
surface open_surface(const options& opt)
{
    surface s;
    s.window = init_window(opt.full_screen ? window_mode::full_screen : window_mode::windowed);
    return s;
}

void surface_size(const surface* s, int* width, int* height)
{
    // In pixels, which can differ from the window's size in screen coordinates.
    glfwGetFramebufferSize(s->window, width, height);
}

bool surface_should_close(const surface* s)
{
    return glfwWindowShouldClose(s->window);
}

void surface_close(surface* s)
{
    glfwSetWindowShouldClose(s->window, GLFW_TRUE);
}

void surface_frame_done(surface* s)
{
    glfwSwapBuffers(s->window);
    glfwPollEvents();
}

void surface_settle(surface* s)
{
    settle_window(s->window);
}
