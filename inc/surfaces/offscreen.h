// SPDX-License-Identifier: MIT
// Drawing with no display at all: an OpenGL 4.3 core context on Mesa's
// surfaceless EGL platform, and a framebuffer object of the picture's size
// that every frame is drawn into and read back from.
//
// open_offscreen makes the context current on the calling thread without
// any surface (no window, no pbuffer), resolves the GL entry points through
// eglGetProcAddress, and binds a framebuffer object with one RGBA8 colour
// renderbuffer of width x height pixels for both drawing and reading, the
// viewport equal to it.  From then on the frame's GL calls are the ones it
// makes in a window; only the buffer swap has nothing to do.  Where the
// driver can (OpenGL 4.5 or GL_ARB_clip_control: every Mesa driver of
// today), it draws the pixels a window on the same driver would, to the
// bit, and stores them top row first.  The size never changes, and nothing
// is shown anywhere.
//
// Whatever cannot be had ends the process with one line on standard error
// that names it, and exit status 1: no EGL implementation, no surfaceless
// platform (EGL that is not Mesa's), no OpenGL 4.3 core context, a size
// beyond the driver's GL_MAX_VIEWPORT_DIMS or GL_MAX_RENDERBUFFER_SIZE, too
// little memory for the framebuffer, or a framebuffer that cannot be
// completed.  The caller always receives a context that can draw.
#pragma once

#include "frame.h"

#include <glad/gl.h>

struct offscreen {
    void* display = nullptr;  // EGLDisplay of the surfaceless platform
    void* context = nullptr;  // EGLContext, current on the thread that opened it
    GLuint framebuffer = 0;   // bound to GL_FRAMEBUFFER: drawn into and read from
    GLuint colour_renderbuffer = 0;
    int width = 0, height = 0;  // pixels
    row_order stored = row_order::bottom_first;  // top first where it draws as a window does
};

// width, height: the picture's size in pixels, each at least 1.  Called at
// most once, before any other GL call.
offscreen open_offscreen(int width, int height);
