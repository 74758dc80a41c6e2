// SPDX-License-Identifier: MIT
// What the frame loop draws into, and how a frame ends there.
//
// The loop knows only these few calls: the size of the framebuffer it
// draws into, whether it should stop, how to ask it to stop, and what
// follows a drawn frame.  A window (GLFW) is the one kind today: its
// frame ends with a buffer swap and an event poll, and it closes on the
// window's close request (the close button, Escape).
#pragma once

#include "command_line.h"
#include "window_init.h"

enum class surface_kind { window };

struct surface {
    surface_kind kind = surface_kind::window;
    GLFWwindow* window = nullptr;
};

// The surface the options ask for, with its GL context current and the
// entry points loaded; ends the process with one line when none can be had.
surface open_surface(const options& opt);

// The framebuffer's size in pixels.
void surface_size(const surface* s, int* width, int* height);

bool surface_should_close(const surface* s);

// Asks the loop to stop after this frame.
void surface_close(surface* s);

// After a frame is drawn (and read back, where it is kept).
void surface_frame_done(surface* s);

// After the first frame, before a frame that is kept: what the display
// answered to the first frame (a compositor's scale) is handled.
void surface_settle(surface* s);
