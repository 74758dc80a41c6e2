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
// and the keys are read inside the event poll: Escape raises the window's
// close request, as the close button does; F11 and S leave their requests
// for the frame loop, which switches between full screen and the window at
// the size asked for after the event poll, and saves a frame before the
// swap.  When no window or context can be had, or the size asked for is
// beyond the driver's limits, the process ends with one line on standard
// error and exit status 1; the caller always receives a usable window.
// From glfwInit on, the connection to the display is watched
// (window_system.h).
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

// What the keys leave for the frame loop: held by the driver, reached from
// the key callback through the window's user pointer.  Without it, Escape
// still works and F11 and S do nothing.  F11 is acted on outside the event
// poll: on Wayland, showing the window anew waits on the compositor, whose
// events, handled inside the key's own, would let GLFW 3.3 repeat the key
// as if held down.  S presses not yet served: the loop saves one frame a
// frame while any wait, and those still waiting when the run ends (S and
// Escape in one event poll) from one frame more.  Presses beyond the bound
// are dropped, so that a burst cannot queue more files than a user meant.
inline constexpr int most_frames_to_save = 32;

struct key_requests {
    int frames_to_save = 0;           // S presses not yet served, up to most_frames_to_save
    bool switch_full_screen = false;  // F11 was pressed; the loop calls toggle_full_screen and clears this
};

// Where F11 brings the window back from full screen: the window's own
// state, which the frame loop never reads.
struct windowed_place {
    bool known = false;  // F11 took a window full screen, from here:
    int x = 0, y = 0;    // screen units (X11; Wayland gives none)
    int width = window_width, height = window_height;  // the size asked for, screen units
};

// What the window's callbacks reach through its user pointer.
struct window_watch {
    key_requests* keys = nullptr;
    windowed_place windowed;
};

void watch_keys(GLFWwindow* window, window_watch* watch);

// Between full screen on the primary monitor, at its current video mode,
// and the window at the size asked for (600 x 600 without a window_watch),
// back where it stood.  A window started full screen comes back centred on
// the monitor on X11, and on Wayland, where no client places its windows,
// where the compositor places a new window.
// The viewport follows through the framebuffer size callback.
void toggle_full_screen(GLFWwindow* window);

// After the first frame is shown: handles what the display sends in answer
// (on Wayland, the output's scale), so that the next frame is drawn at the
// framebuffer's settled size.
void settle_window(GLFWwindow* window);
