// SPDX-License-Identifier: MIT
#include "surface.h"

#include "program_clock.h"
#include "signals.h"
#include "window_system.h"

#include <csignal>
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

// The wallpaper's host ends it as session managers end their programs:
// SIGTERM (or SIGINT, from a terminal) is a normal end.  Its clock is the
// monotonic one from the moment its surfaces are asked for, as GLFW, which
// it does without, has none.
wallpaper* open_layer_shell(const options& opt)
{
    stop_on_signal(SIGTERM);
    stop_on_signal(SIGINT);
    wallpaper* w = open_wallpaper(wallpaper_request{.layer = opt.layer.value_or(shell_layer::background),
                                                    .outputs = opt.outputs});
    start_monotonic_program_time();
    return w;
}

}  // namespace

// A picture kept without a display is drawn offscreen; full screen needs
// a monitor, and so a display, whatever the run keeps.
bool draws_offscreen(const options& opt)
{
    return keeps_frames(opt) && (opt.headless || (!opt.full_screen && !has_display()));
}

surface open_surface(const options& opt)
{
    surface s;
    s.width = width_of(opt);
    s.height = height_of(opt);
    s.pacer = pacer_for(frame_rate_limit(opt));
    if (opt.wallpaper) {
        s.kind = surface_kind::layer_shell;
        s.layers = open_layer_shell(opt);
    } else if (opt.window_id || opt.root) {
        // The host ends the run with SIGTERM (a saver, even while the run
        // starts), or SIGINT from the terminal it was started in.
        stop_on_signal(SIGTERM);
        stop_on_signal(SIGINT);
        s.kind = surface_kind::host_window;
        s.host = open_host_window(host_request{.root = opt.root, .id = opt.window_id.value_or(0)});
        // No GLFW here to read its clock.
        start_monotonic_program_time();
    } else if (draws_offscreen(opt)) {
        s.kind = surface_kind::offscreen;
        s.drawing = open_offscreen(width_of(opt), height_of(opt));
    } else {
        s.window = init_window(window_asked_for(opt));
    }
    return s;
}

void surface_size(const surface* s, int* width, int* height)
{
    if (s->kind == surface_kind::layer_shell) {
        wallpaper_target_size(s->layers, width, height);
        return;
    }
    if (s->kind == surface_kind::host_window) {
        host_window_size(&s->host, width, height);
        return;
    }
    if (s->kind == surface_kind::offscreen) {
        *width = s->drawing.width;
        *height = s->drawing.height;
        return;
    }
    glfwGetFramebufferSize(s->window, width, height);
}

bool surface_should_close(const surface* s)
{
    if (s->kind == surface_kind::host_window)
        return s->closing || s->host.gone || stop_requested();
    if (s->kind != surface_kind::window)
        return s->closing;
    return glfwWindowShouldClose(s->window);
}

bool surface_wait_for_frame(surface* s)
{
    if (s->kind == surface_kind::layer_shell)
        return !s->closing && wallpaper_wait_for_frame(s->layers, &s->pacer);
    if (s->kind == surface_kind::host_window) {
        if (surface_should_close(s) || !wait_for_host_frame(&s->host, &s->pacer, stop_wake_fd()))
            return false;
        frame_started(&s->pacer, monotonic_seconds());
        return true;
    }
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

bool surface_use_target(surface* s, int target)
{
    if (s->kind != surface_kind::layer_shell)
        return target == 0;
    if (std::size_t(target) >= wallpaper_target_count(s->layers))
        return false;
    wallpaper_use_target(s->layers, std::size_t(target));
    return true;
}

void surface_target_drawn(surface* s, int target)
{
    if (s->kind == surface_kind::layer_shell)
        wallpaper_target_drawn(s->layers, std::size_t(target));
}

void surface_close(surface* s)
{
    if (s->kind != surface_kind::window)
        s->closing = true;
    else
        glfwSetWindowShouldClose(s->window, GLFW_TRUE);
}

row_order surface_row_order(const surface* s)
{
    return s->kind == surface_kind::offscreen ? s->drawing.stored : row_order::bottom_first;
}

frame_pixels read_surface_frame(const surface* s, bool alpha)
{
    int w = 0, h = 0;
    surface_size(s, &w, &h);
    return read_frame(w, h, surface_row_order(s), alpha);
}

void surface_frame_done(surface* s)
{
    if (s->kind == surface_kind::layer_shell) {
        wallpaper_frame_done(s->layers);
        return;
    }
    // Offscreen, the next frame draws over this one in the same buffer.
    if (s->kind == surface_kind::offscreen)
        return;
    // A host that asked the run to stop during the frame may destroy the
    // window at once: the frame is not shown.
    if (s->kind == surface_kind::host_window) {
        if (!stop_requested())
            host_window_frame_done(&s->host);
        return;
    }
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
    // A wallpaper and a host window take no input: their host owns it.
    if (s->kind != surface_kind::window)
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

void surface_release(surface* s)
{
    if (s->kind != surface_kind::layer_shell)
        return;
    close_wallpaper(s->layers);
    s->layers = nullptr;
}
