// SPDX-License-Identifier: MIT
#include "host_window.h"

#include "egl_names.h"
#include "fail.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) break the headers above.
#include <X11/Xlib.h>

namespace {

// The window's X id as xwininfo and the savers write it.
std::string id_text(unsigned long id)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

Display* x_of(const host_window* w) { return static_cast<Display*>(w->x_display); }

// --- X errors -----------------------------------------------------------------
// Xlib reports the server's errors to one handler for the whole process,
// and ends the process in its own words unless it is given another.  Here
// an error is only noted: a request on the host's window after its owner
// destroyed it (the host's normal way of ending the run) fails this way,
// and must end the run in silence; the wait tells that case from a real
// refusal once it has read the window's events.

struct noted_error {
    bool any = false;
    int code = 0;
};

noted_error first_error;

int note_x_error(Display*, XErrorEvent* error)
{
    if (!first_error.any)
        first_error = {true, error->error_code};
    return 0;
}

std::string x_display_name(Display* dpy)
{
    const char* name = dpy ? DisplayString(dpy) : nullptr;
    return name ? name : "";
}

// Xlib ends the process itself if this returns.
int x_connection_lost(Display* dpy)
{
    fail(message::x_display_lost, quoted_name(x_display_name(dpy)).c_str());
}

[[noreturn]] void fail_refused(Display* dpy, int code)
{
    char text[256] = "";
    XGetErrorText(dpy, code, text, sizeof text);
    if (!*text)
        std::snprintf(text, sizeof text, "error %d", code);
    fail(message::x_request_refused, escaped(text).c_str());
}

// Whether the window still exists, asked of the server (a round trip).
bool window_exists(Display* dpy, unsigned long window)
{
    XWindowAttributes attributes{};
    noted_error before = first_error;
    first_error = {};
    bool exists = XGetWindowAttributes(dpy, window, &attributes) != 0;
    first_error = before;
    return exists;
}

// --- opening ------------------------------------------------------------------

// The window --root means: XSCREENSAVER_WINDOW's, or the screen's root.
unsigned long root_window_asked(Display* dpy)
{
    const char* named = std::getenv("XSCREENSAVER_WINDOW");
    if (!named || !*named)
        return DefaultRootWindow(dpy);
    // Hexadecimal, with or without 0x; nothing else around it.
    const char* digits = named[0] == '0' && (named[1] == 'x' || named[1] == 'X') ? named + 2 : named;
    char* end = nullptr;
    errno = 0;
    unsigned long id = std::strtoul(digits, &end, 16);
    bool hex = *digits && std::isxdigit(static_cast<unsigned char>(*digits));
    if (!hex || *end || errno == ERANGE || id == 0 || id > 0xFFFFFFFFul)
        fail(message::screensaver_window_invalid, quoted_name(named).c_str());
    return id;
}

// The window's attributes, or the one line that says it is none to draw
// into.  The events come first, so that no change between this answer and
// the first event is missed.
XWindowAttributes host_attributes(Display* dpy, unsigned long window)
{
    first_error = {};
    XSelectInput(dpy, window, StructureNotifyMask | VisibilityChangeMask);
    XWindowAttributes attributes{};
    Status known = XGetWindowAttributes(dpy, window, &attributes);
    XSync(dpy, False);
    if (!known || first_error.any)
        fail(message::host_window_missing, id_text(window).c_str(), quoted_name(x_display_name(dpy)).c_str());
    if (attributes.c_class == InputOnly)
        fail(message::host_window_input_only, id_text(window).c_str());
    first_error = {};
    return attributes;
}

// The X11 platform's display, initialised.  EGL 1.5's platform functions
// are the client library's own (libglvnd's), and need the platform to be
// among its client extensions.  Mesa fails to initialise a display where
// it has no config for any visual (a screen of depth 8), after a warning
// of its own; the window's depth is the likely reason.
EGLDisplay x11_egl_display(Display* dpy, unsigned long window, int depth)
{
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!has_extension(client, "EGL_KHR_platform_x11") && !has_extension(client, "EGL_EXT_platform_x11"))
        fail(message::host_window_no_x11_platform, id_text(window).c_str());
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, dpy, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        fail(message::host_window_egl_uninitialised, id_text(window).c_str(), depth, last_egl_error().c_str());
    return display;
}

// A config that draws OpenGL into windows of the window's visual: the
// first of EGL's own order (fewest samples, smallest depth and stencil
// buffers first, none of which the program uses).
EGLConfig config_for_visual(EGLDisplay display, unsigned long window, VisualID visual)
{
    const EGLint wanted[] = {
        EGL_SURFACE_TYPE, EGL_WINDOW_BIT,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_NONE,
    };
    EGLint n = 0;
    if (!eglChooseConfig(display, wanted, nullptr, 0, &n) || n <= 0)
        fail(message::host_window_no_config, id_text(window).c_str(), static_cast<unsigned long>(visual));
    std::vector<EGLConfig> configs(static_cast<std::size_t>(n));
    eglChooseConfig(display, wanted, configs.data(), n, &n);
    for (EGLint i = 0; i < n; ++i) {
        EGLint native = 0;
        if (eglGetConfigAttrib(display, configs[std::size_t(i)], EGL_NATIVE_VISUAL_ID, &native)
            && static_cast<VisualID>(native) == visual)
            return configs[std::size_t(i)];
    }
    fail(message::host_window_no_config, id_text(window).c_str(), static_cast<unsigned long>(visual));
}

// An OpenGL 4.3 core context (or a later core version compatible with it)
// current on a window surface of the host's window.
void make_current(host_window* w, EGLConfig config)
{
    EGLDisplay display = w->egl_display;
    std::string id = id_text(w->window);
    if (!eglBindAPI(EGL_OPENGL_API))
        fail(message::host_window_no_context, id.c_str(), last_egl_error().c_str());
    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION, 4,
        EGL_CONTEXT_MINOR_VERSION, 3,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
        EGL_NONE,
    };
    w->egl_context = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
    if (w->egl_context == EGL_NO_CONTEXT)
        fail(message::host_window_no_context, id.c_str(), last_egl_error().c_str());
    // EGL 1.5 takes a pointer to the X id.
    Window native = w->window;
    w->egl_surface = eglCreatePlatformWindowSurface(display, config, &native, nullptr);
    if (w->egl_surface == EGL_NO_SURFACE)
        fail(message::host_window_no_surface, id.c_str(), last_egl_error().c_str());
    if (!eglMakeCurrent(display, w->egl_surface, w->egl_surface, w->egl_context))
        fail(message::host_window_not_current, id.c_str(), last_egl_error().c_str());
}

// --- events -------------------------------------------------------------------

void resize(host_window* w, int width, int height)
{
    if (width == w->width && height == w->height)
        return;
    w->width = width;
    w->height = height;
    glViewport(0, 0, width, height);
}

void handle(host_window* w, const XEvent& event)
{
    if (event.xany.window != w->window)
        return;
    switch (event.type) {
    case ConfigureNotify: resize(w, event.xconfigure.width, event.xconfigure.height); break;
    case MapNotify: w->viewable = true; break;
    case UnmapNotify: w->viewable = false; break;
    // Told only of a viewable window: also when it becomes viewable again
    // with its parent, which sends it no MapNotify.
    case VisibilityNotify:
        w->viewable = true;
        w->covered = event.xvisibility.state == VisibilityFullyObscured;
        break;
    case DestroyNotify: w->gone = true; break;
    default: break;
    }
}

// Every event already received, without waiting; then an error the
// server reported is the window's end when the window is gone, and a
// refusal that ends the run otherwise.
void handle_pending(host_window* w)
{
    Display* dpy = x_of(w);
    while (XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        handle(w, event);
    }
    if (first_error.any && !w->gone) {
        if (!window_exists(dpy, w->window))
            w->gone = true;
        else
            fail_refused(dpy, first_error.code);
    }
}

}  // namespace

host_window open_host_window(const host_request& request)
{
    host_window w;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        const char* name = std::getenv("DISPLAY");
        fail(message::x_display_unopened, quoted_name(name ? name : "").c_str());
    }
    w.x_display = dpy;
    XSetErrorHandler(note_x_error);
    XSetIOErrorHandler(x_connection_lost);
    w.window = request.root ? root_window_asked(dpy) : request.id;

    XWindowAttributes attributes = host_attributes(dpy, w.window);
    w.viewable = attributes.map_state == IsViewable;
    w.egl_display = x11_egl_display(dpy, w.window, attributes.depth);
    make_current(&w, config_for_visual(w.egl_display, w.window, XVisualIDFromVisual(attributes.visual)));
    if (!gladLoadGL(egl_proc_address))
        fail(message::entry_points_unloaded);
    resize(&w, attributes.width, attributes.height);
    return w;
}

bool wait_for_host_frame(host_window* w, const frame_pacer* pacer, int stop_fd)
{
    Display* dpy = x_of(w);
    for (;;) {
        handle_pending(w);
        if (w->gone)
            return false;
        // Hidden: no timeout, and no CPU spent until an event or a stop.
        // Shown: until the frame is due, and at least a look at the stop
        // descriptor, which a stop asked for during the last frame has
        // made readable.
        bool shown = w->viewable && !w->covered;
        double wait_s = seconds_until_due(pacer, monotonic_seconds());
        int timeout_ms = shown ? static_cast<int>(std::ceil(wait_s * 1000.0)) : -1;
        pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {stop_fd, POLLIN, 0}};
        if (poll(fds, stop_fd >= 0 ? 2 : 1, timeout_ms) > 0 && stop_fd >= 0 && (fds[1].revents & POLLIN))
            return false;
        if (shown && seconds_until_due(pacer, monotonic_seconds()) <= 0)
            return true;
    }
}

void host_window_frame_done(host_window* w)
{
    // A server gone during the frame is told before the swap: Mesa's
    // software swap sends the image in pieces the size of the server's
    // largest request, which a broken connection gives as 0, and would loop
    // there for ever.  Reading what has come in finds the connection
    // closed, and Xlib's I/O error handler (x_connection_lost) ends the run
    // with its one line.
    XEventsQueued(x_of(w), QueuedAfterReading);
    if (!eglSwapBuffers(w->egl_display, w->egl_surface) && window_exists(x_of(w), w->window))
        fail(message::host_window_swap_failed, id_text(w->window).c_str(), last_egl_error().c_str());
}

void host_window_size(const host_window* w, int* width, int* height)
{
    *width = w->width;
    *height = w->height;
}
