// SPDX-License-Identifier: MIT
#include "surface.h"

#include "window_system.h"

#include <cstdlib>

namespace {

bool has_display()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

// A picture kept without a display is drawn offscreen; full screen needs
// a monitor, and so a display, whatever the run keeps.
bool draws_offscreen(const options& opt)
{
    return keeps_frames(opt) && (opt.headless || (!opt.full_screen && !has_display()));
}

window_request window_asked_for(const options& opt)
{
    window_request request;
    request.mode = opt.full_screen ? window_mode::full_screen : window_mode::windowed;
    request.width = width_of(opt);
    request.height = height_of(opt);
    request.check_size = opt.width.has_value();
    bool keeps = keeps_frames(opt);
    if (opt.full_screen)
        request.without_display = "--fullscreen needs a display";
    else if (!keeps && !has_display())
        request.without_display = "watching needs a display; --snapshot and --record draw offscreen without one";
    else if (keeps)
        request.without_display = "--headless draws offscreen without a display";
    return request;
}

}  // namespace

surface open_surface(const options& opt)
{
    surface s;
    s.width = width_of(opt);
    s.height = height_of(opt);
    s.pacer = pacer_for(frame_rate_limit(opt));
    if (draws_offscreen(opt)) {
        s.kind = surface_kind::offscreen;
        s.drawing = open_offscreen(width_of(opt), height_of(opt));
    } else {
        s.window = init_window(window_asked_for(opt));
    }
    return s;
}

void surface_size(const surface* s, int* width, int* height)
{
    if (s->kind == surface_kind::offscreen) {
        *width = s->drawing.width;
        *height = s->drawing.height;
        return;
    }
    glfwGetFramebufferSize(s->window, width, height);
}

bool surface_should_close(const surface* s)
{
    if (s->kind == surface_kind::offscreen)
        return s->closing;
    return glfwWindowShouldClose(s->window);
}

bool surface_wait_for_frame(surface* s)
{
    if (s->pacer.interval_s > 0 && s->kind == surface_kind::window) {
        // Events are handled while the frame waits, so that a close
        // request or a key is seen at once.
        for (double wait; (wait = seconds_until_due(&s->pacer, monotonic_seconds())) > 0
                          && !glfwWindowShouldClose(s->window);)
            glfwWaitEventsTimeout(wait);
        frame_started(&s->pacer, monotonic_seconds());
    }
    return !surface_should_close(s);
}

bool surface_use_target(surface*, int target)
{
    return target == 0;
}

void surface_target_drawn(surface*, int) {}

void surface_close(surface* s)
{
    if (s->kind == surface_kind::offscreen)
        s->closing = true;
    else
        glfwSetWindowShouldClose(s->window, GLFW_TRUE);
}

frame_pixels read_surface_frame(const surface* s)
{
    int w = 0, h = 0;
    surface_size(s, &w, &h);
    return read_frame(w, h, s->kind == surface_kind::offscreen ? s->drawing.stored : row_order::bottom_first);
}

void surface_frame_done(surface* s)
{
    // Offscreen, the next frame draws over this one in the same buffer.
    if (s->kind == surface_kind::offscreen)
        return;
    glfwSwapBuffers(s->window);
    glfwPollEvents();
}

void surface_settle(surface* s)
{
    if (s->kind == surface_kind::window)
        settle_window(s->window);
}

void surface_watch_keys(surface* s, key_requests* keys)
{
    if (s->kind == surface_kind::offscreen)
        return;
    s->watch.keys = keys;
    s->watch.windowed.width = s->width;
    s->watch.windowed.height = s->height;
    watch_keys(s->window, &s->watch);
}

void surface_check_display(const surface* s)
{
    if (s->kind == surface_kind::window)
        check_display_connection();
}
