// The program's one window and its OpenGL context.
//
// init_window opens a 600 x 600 window titled "gyrel" with an OpenGL 4.3
// core-profile context, makes the context current on the calling thread,
// resolves the GL entry points and starts the viewport equal to the
// framebuffer (600 x 600 unless the display scales content).  From then on
// framebuffer_size_callback keeps the viewport equal to the framebuffer, and
// Escape raises the window's close request, as the close button does.  When no
// window or context can be had, the process ends with one line on standard
// error and exit status 1; the caller always receives a usable window.
#pragma once

#include <glad/gl.h>
// glad must come first: it provides the GL declarations GLFW would otherwise
// pull from the system header.
#include <GLFW/glfw3.h>

// Window size in screen units at creation.
inline constexpr int window_width = 600;
inline constexpr int window_height = 600;

GLFWwindow* init_window();

// w, h: the new framebuffer size in pixels.
void framebuffer_size_callback(GLFWwindow* window, int w, int h);

