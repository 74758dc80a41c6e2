// SPDX-License-Identifier: MIT
// The program's one window and its OpenGL context.
//
// init_window opens a window titled "gyrel", 600 x 600 unless asked for
// another size, with an OpenGL 4.3 core-profile context (or, asked for, a
// full-screen one on the primary monitor at its current video mode), makes
// the context current on the calling thread, resolves the GL entry points
// and starts the viewport equal to the framebuffer (the window's size
// unless the display scales content).  From then on
// framebuffer_size_callback keeps the viewport equal to the framebuffer,
// and the keys do their work inside the event poll: Escape raises the
// window's close request, as the close button does; F11 switches between
// full screen and the window at the size asked for; S asks the frame loop
// to save a frame.  When no window or context can be had, or the size asked
// for is beyond the driver's limits, the process ends with one line on
// standard error and exit status 1; the caller always receives a usable
// window.
#pragma once

#include <glad/gl.h>
// glad must come first: it provides the GL declarations GLFW would otherwise
// pull from the system header.
#include <GLFW/glfw3.h>

// Window size in screen units at creation, unless another is asked for.
inline constexpr int window_width = 600;
inline constexpr int window_height = 600;

enum class window_mode { windowed, full_screen };

struct window_request {
    window_mode mode = window_mode::windowed;
    int width = window_width, height = window_height;  // screen units, for a window that is not full screen
    bool check_size = false;  // a size the user asked for: checked against the driver's limits
    // What GLFW's reason is followed by when GLFW cannot start (there is
    // no display, or none that answers): what the user can do instead.
    const char* without_display = nullptr;
};

GLFWwindow* init_window(const window_request& request = {});

// w, h: the new framebuffer size in pixels.
void framebuffer_size_callback(GLFWwindow* window, int w, int h);

// What the keys leave for the frame loop, and where F11 puts the window
// back: held by the driver, reached from the key callback through the
// window's user pointer.  Without it, Escape and F11 still work and S does
// nothing.
// S presses not yet served: the loop saves one frame a frame while any
// wait.  Presses beyond the bound are dropped, so that a key held down by
// accident (its repeats are ignored anyway) or a burst cannot queue more
// files than a user meant.
inline constexpr int most_frames_to_save = 32;

struct key_requests {
    int frames_to_save = 0;         // S presses not yet served, up to most_frames_to_save
    bool windowed_known = false;    // F11 took a window full screen:
    int windowed_x = 0, windowed_y = 0;  // where it stood, in screen units
    int windowed_width = window_width, windowed_height = window_height;  // F11's way back, screen units
};

void watch_keys(GLFWwindow* window, key_requests* requests);

// Between full screen on the primary monitor, at its current video mode,
// and the window at the size asked for (600 x 600 without key_requests).
// The viewport follows through the framebuffer size callback.
void toggle_full_screen(GLFWwindow* window);

// After the first frame is shown: handles what the display sends in answer
// (on Wayland, the output's scale), so that the next frame is drawn at the
// framebuffer's settled size.
void settle_window(GLFWwindow* window);
