// SPDX-License-Identifier: MIT
// What the frame loop draws into, and how a frame ends there.
//
// The loop knows only these few calls: wait for the next frame (false
// ends the run), the targets a frame is drawn into (one, but a surface
// with several outputs draws each), the size of the framebuffer it draws
// into, how to ask it to stop, and what follows a drawn frame.  Four kinds
// stand behind them, and the loop, the curve engine and the shaders make
// the same GL calls in each:
//   - a window (GLFW): its frame ends with a buffer swap and an event
//     poll, and it closes on the window's close request (the close
//     button, Escape);
//   - offscreen (EGL on Mesa's surfaceless platform, offscreen.h), for a
//     run that keeps frames (--snapshot, --record, --benchmark) where
//     there is no display (neither DISPLAY nor WAYLAND_DISPLAY set), or
//     with --headless: a framebuffer object of the size asked for, which
//     nothing shows; a frame ends with nothing to do, and it closes when
//     asked to;
//   - a window another program made (--window-id, --root: host_window.h),
//     drawn into through EGL on X11: its frame ends with a buffer swap,
//     its wait blocks while the window is hidden, and the run ends when
//     the window's owner destroys it, or with SIGTERM or SIGINT, a host's
//     ways of ending it (status 0); its input is the host's, so no keys;
//   - the wallpaper (--wallpaper, layer_shell.h): a layer surface on each
//     output of a Wayland compositor, one EGL context for all; a frame is
//     drawn into each surface due one (several targets), paced by their
//     frame callbacks, and the run ends on SIGTERM or SIGINT.
// A new kind is a file of its own and its cases here.  A run that only
// watches needs a window; without a display it fails with GLFW's reason,
// and the message says that pictures can be kept without one.
//
// --max-fps paces the frames (frame_pacing.h): the wait for the next frame
// handles the surface's events until it is due.  Without it the wait
// returns at once and makes no call of its own: the plain run's loop is
// the one it always was.
#pragma once

#include "command_line.h"
#include "frame.h"
#include "frame_pacing.h"
#include "host_window.h"
#include "layer_shell.h"
#include "offscreen.h"
#include "window_init.h"

enum class surface_kind { window, offscreen, host_window, layer_shell };

struct surface {
    surface_kind kind = surface_kind::window;
    GLFWwindow* window = nullptr;  // the window kind's
    offscreen drawing;             // the offscreen kind's context and framebuffer
    host_window host;              // the host window kind's window, context and surface
    wallpaper* layers = nullptr;   // the layer-shell kind's client and its outputs' surfaces
    bool closing = false;          // the offscreen, host window or layer-shell kind was asked to stop
    int width = window_width, height = window_height;  // the size asked for: screen units, or pixels offscreen
    window_watch watch;            // the window kind's: the keys' requests and where F11 brings it back
    frame_pacer pacer;             // --max-fps, or no limit
};

// Whether the options' surface is the offscreen kind, before it is opened.
bool draws_offscreen(const options& opt);

// The surface the options ask for, with its GL context current and the
// entry points loaded; ends the process with one line when none can be had.
surface open_surface(const options& opt);

// The framebuffer's size in pixels.
void surface_size(const surface* s, int* width, int* height);

bool surface_should_close(const surface* s);

// Before each frame: waits until the next frame is due (--max-fps) and
// the surface can show it, handling its events meanwhile; false once the
// run is to end (the window's close request, a host that ended it).  A
// host window's wait blocks while the window is hidden.
bool surface_wait_for_frame(surface* s);

// The targets of this frame, from 0: true, with target made the one drawn
// into, while target is one the frame draws; false past the last.  A
// window and offscreen have one.
bool surface_use_target(surface* s, int target);

// After a target's frame is drawn (and kept): what ends it there.
void surface_target_drawn(surface* s, int target);

// Asks the loop to stop after this frame.
void surface_close(surface* s);

// How the framebuffer the loop draws into stores its rows.
row_order surface_row_order(const surface* s);

// The frame the loop just drew, before it is done: its pixels at the
// framebuffer's size, top row first, and with alpha its alpha channel.
frame_pixels read_surface_frame(const surface* s, bool alpha = false);

// After a frame is drawn (and read back, where it is kept).
void surface_frame_done(surface* s);

// After the first frame, before a frame that is kept: what the display
// answered to the first frame (a compositor's scale) is handled.
void surface_settle(surface* s);

// The keys, which only a window has, leave their requests in keys (and
// F11 finds there the size to come back to).
void surface_watch_keys(surface* s, key_requests* keys);

// After the loop and shutdown's last GL call: what the program made on the
// display itself (the wallpaper's surfaces and context, the globals it
// bound) is taken down.  A window and offscreen are left to the process's
// end.
void surface_release(surface* s);

// After the loop: a window whose display was lost during the run, which
// GLFW takes on Wayland for the close request, ends the process with one
// line (window_system.h).  An offscreen surface has no display to lose.
void surface_check_display(const surface* s);
