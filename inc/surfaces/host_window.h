// SPDX-License-Identifier: MIT
// Drawing into a window another program made: a screensaver's window
// (xscreensaver names it in XSCREENSAVER_WINDOW), a window a wrapper such
// as xwinwrap hands over by its id, or the root window, the desktop's
// background.
//
// GLFW adopts no window it did not create, so this surface goes through
// EGL on its X11 platform on a connection of its own (libX11): an OpenGL
// 4.3 core context on a window surface of the host's window, current on
// the calling thread, the GL entry points resolved through
// eglGetProcAddress, the viewport equal to the window and following every
// resize.  The window stays the host's: it is never mapped, moved, resized
// or destroyed here, and its input is the host's too (no keys are read).
//
// The host ends the run by destroying the window: the wait then answers
// false, and nothing is said (no X error is printed; this surface has X
// error handlers of its own).  While the window is unmapped or fully
// covered the wait blocks on the X connection and draws nothing, however
// long, until it is shown again or the run is asked to stop.
//
// Whatever cannot be had ends the process with one line on standard error
// and exit status 1, before anything is drawn: no X display, an id that
// names no window (or an input-only one), an XSCREENSAVER_WINDOW that is no
// id, an EGL without the X11 platform, no EGL config for the window's
// visual, no OpenGL 4.3 core context.  A lost X connection ends it the
// same way later.
#pragma once

#include "frame_pacing.h"

// Xlib's types, declared: Xlib.h defines macros (None, Bool, Status) that
// break headers included after it.
struct _XDisplay;

// Which window the run draws into.
struct host_request {
    // The root window: the window XSCREENSAVER_WINDOW names when it is set
    // (hexadecimal, as the savers write it, with or without 0x), the
    // screen's root window otherwise.
    bool root = false;
    unsigned long id = 0;  // otherwise: the window's X id
};

struct host_window {
    _XDisplay* x_display = nullptr;  // this surface's own connection
    unsigned long window = 0;        // the host's window
    void* egl_display = nullptr;     // EGLDisplay on the X11 platform
    void* egl_surface = nullptr;     // EGLSurface of the window
    void* egl_context = nullptr;     // EGLContext, current on the thread that opened it
    int width = 0, height = 0;       // pixels, as the server last said
    bool viewable = false;           // mapped and shown on the screen, as far as its events tell
    bool covered = false;            // fully covered by other windows
    bool gone = false;               // destroyed by its owner
};

// Called at most once, before any other GL call.
host_window open_host_window(const host_request& request);

// Before a frame: handles the window's events, then waits until the frame
// is due by pacer while the window is shown, and for as long as it is
// hidden.  stop_fd, when not -1, readable ends the wait.  True when the
// frame is to be drawn; false when the run is to end: the window was
// destroyed, or stop_fd is readable.  The caller tells pacer when the
// frame starts.
bool wait_for_host_frame(host_window* w, const frame_pacer* pacer, int stop_fd);

// After a frame is drawn: the buffers are swapped.  A window destroyed
// meanwhile is left for the next wait to tell.
void host_window_frame_done(host_window* w);

// The window's size in pixels, which the viewport follows.
void host_window_size(const host_window* w, int* width, int* height);
