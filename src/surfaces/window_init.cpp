// SPDX-License-Identifier: MIT
#include "window_init.h"

#include "fail.h"
#include "frame.h"
#include "window_system.h"

#include <cmath>
#include <string>

namespace {

// GLFW's own description of its last error, which tells a missing display
// from a refused one, a driver without the version asked for, or a process
// out of file descriptors.  It can quote the environment (the display's
// name): escaped, it stays one line.
std::string glfw_error_description()
{
    const char* description = nullptr;
    glfwGetError(&description);
    return description ? escaped(description) : "no description from GLFW";
}

// The size in screen units of a window that fills the monitor at its
// video mode, which GLFW gives in pixels.  On Wayland a window's size is in
// the compositor's logical units, the pixels divided by the output's scale
// (a window as large as the mode would draw a buffer larger than the
// full-screen state, and the compositor ends a client that does); on X11
// screen units are pixels.
struct screen_units {
    int width, height;
};

screen_units full_screen_size(GLFWmonitor* monitor, const GLFWvidmode* video)
{
    float x_scale = 1, y_scale = 1;
    if (glfw_on_wayland())
        glfwGetMonitorContentScale(monitor, &x_scale, &y_scale);
    if (!(x_scale > 0) || !(y_scale > 0))
        x_scale = y_scale = 1;
    return {static_cast<int>(std::lround(static_cast<float>(video->width) / x_scale)),
            static_cast<int>(std::lround(static_cast<float>(video->height) / y_scale))};
}

// GLFW 3.4's hint for the Wayland app_id, by which a desktop ties the
// window to gyrel.desktop and its icon (GLFW_WAYLAND_APP_ID).  GLFW 3.3
// sets no app_id and has no such hint: asked for it, it would record an
// error.
constexpr int wayland_app_id_hint = 0x00026001;

void hint_app_id()
{
    int major = 0, minor = 0;
    glfwGetVersion(&major, &minor, nullptr);
    if (major > 3 || (major == 3 && minor >= 4))
        glfwWindowHintString(wayland_app_id_hint, "gyrel");
}

// Escape: the same request as the close button's, so the frame loop ends
// after this frame and the program shuts down as it does then.  F11 and S
// as the header says; every other key is ignored, and so are repeats.
void key_callback(GLFWwindow* window, int key, int, int action, int)
{
    if (action != GLFW_PRESS)
        return;
    if (key == GLFW_KEY_ESCAPE) {
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    } else if (auto* watch = static_cast<window_watch*>(glfwGetWindowUserPointer(window)); watch && watch->keys) {
        key_requests* requests = watch->keys;
        if (key == GLFW_KEY_F11)
            requests->switch_full_screen = true;
        else if (key == GLFW_KEY_S && requests->frames_to_save < most_frames_to_save)
            ++requests->frames_to_save;
    }
}

}  // namespace

GLFWwindow* init_window(const window_request& request)
{
    hold_connection_messages();
    if (!glfwInit()) {
        // What the window system says of the failure first, then what the
        // user can do instead, in one pair of brackets.
        std::string reason = glfw_error_description(), more = glfw_init_failure_hint();
        if (request.without_display)
            more.append(more.empty() ? "" : "; ").append(request.without_display);
        if (!more.empty())
            reason.append(" (").append(more).append(")");
        fail(message::glfw_uninitialised, reason.c_str());
    }
    release_connection_messages();
    watch_display_connection();

    // 4.3 is the first version with compute shaders and shader storage
    // buffers; a later core version compatible with it is accepted.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    hint_app_id();

    GLFWwindow* window = nullptr;
    if (request.mode == window_mode::full_screen) {
        // The monitor's current video mode, so that it is not switched.
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* video = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (!video)
            fail(message::no_monitor, glfw_error_description().c_str());
        glfwWindowHint(GLFW_RED_BITS, video->redBits);
        glfwWindowHint(GLFW_GREEN_BITS, video->greenBits);
        glfwWindowHint(GLFW_BLUE_BITS, video->blueBits);
        glfwWindowHint(GLFW_REFRESH_RATE, video->refreshRate);
        screen_units size = full_screen_size(monitor, video);
        window = glfwCreateWindow(size.width, size.height, "gyrel", monitor, nullptr);
    } else {
        // X11 carries a window's sides in 16 bits: a larger one would be
        // refused by the server, whose error Xlib reports by ending the
        // process.  No driver draws that large anyway.
        constexpr int largest_window_side = 65535;
        if (request.width > largest_window_side || request.height > largest_window_side)
            fail(message::window_too_large, request.width,
                 request.height, largest_window_side);
        window = glfwCreateWindow(request.width, request.height, "gyrel", nullptr, nullptr);
    }
    if (!window)
        fail(message::no_window, glfw_error_description().c_str());
    glfwMakeContextCurrent(window);
    // On Wayland a window that is not being shown (minimised, on another
    // workspace, behind a locked screen) gets no frame callbacks, and a
    // buffer swap with the default interval waits for one for ever: the
    // close request and Escape would never be seen.  With interval 0 the
    // swap never waits for the compositor to show a frame.  The frame rate
    // is not limited either way (a frame of 46080 draw calls takes far
    // longer than a display refresh); on X11 no interval is set at all.
    if (glfw_on_wayland())
        glfwSwapInterval(0);

    if (!gladLoadGL(glfwGetProcAddress))
        fail(message::entry_points_unloaded);
    if (request.check_size) {
        std::string beyond = beyond_driver_limits(request.width, request.height);
        if (!beyond.empty())
            fail(message::window_beyond_driver, request.width, request.height, beyond.c_str());
    }

    // The framebuffer, in pixels, can be larger than the window's size in
    // screen units on a content-scaled display; on X11 both are the same.
    int fb_width = 0, fb_height = 0;
    glfwGetFramebufferSize(window, &fb_width, &fb_height);
    glViewport(0, 0, fb_width, fb_height);
    glfwSetFramebufferSizeCallback(window, framebuffer_size_callback);
    glfwSetKeyCallback(window, key_callback);
    return window;
}

void framebuffer_size_callback(GLFWwindow*, int w, int h)
{
    glViewport(0, 0, w, h);
}

void watch_keys(GLFWwindow* window, window_watch* watch)
{
    glfwSetWindowUserPointer(window, watch);
}

void toggle_full_screen(GLFWwindow* window)
{
    GLFWmonitor* monitor = glfwGetWindowMonitor(window);
    auto* watch = static_cast<window_watch*>(glfwGetWindowUserPointer(window));
    windowed_place* place = watch ? &watch->windowed : nullptr;
    // A Wayland compositor alone places windows: GLFW gives no position
    // there, and takes none.
    bool on_wayland = glfw_on_wayland();
    if (!monitor) {
        monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* video = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (!video)
            return;  // no monitor to fill: the window stays as it is
        if (place) {
            if (!on_wayland)
                glfwGetWindowPos(window, &place->x, &place->y);
            place->known = true;
        }
        screen_units size = full_screen_size(monitor, video);
        glfwSetWindowMonitor(window, monitor, 0, 0, size.width, size.height, video->refreshRate);
        return;
    }
    int width = place ? place->width : window_width;
    int height = place ? place->height : window_height;
    int x = 0, y = 0;
    bool place_anew = false;
    if (place && place->known) {
        // Where it stood; on Wayland the compositor puts it back there.
        x = place->x;
        y = place->y;
    } else if (on_wayland) {
        // Started full screen, the window has stood nowhere else, and Weston,
        // for one, would leave it at the full screen's corner: shown again,
        // it is placed as the compositor places a new window.
        place_anew = true;
    } else {
        // Started full screen: the window comes back centred on the monitor.
        const GLFWvidmode* video = glfwGetVideoMode(monitor);
        int mx = 0, my = 0;
        glfwGetMonitorPos(monitor, &mx, &my);
        x = mx + (video ? (video->width - width) / 2 : 0);
        y = my + (video ? (video->height - height) / 2 : 0);
    }
    glfwSetWindowMonitor(window, nullptr, x, y, width, height, GLFW_DONT_CARE);
    if (place_anew) {
        // A Wayland client cannot take the keyboard's focus for itself:
        // asked to, GLFW would record an error.
        glfwSetWindowAttrib(window, GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
        glfwHideWindow(window);
        glfwShowWindow(window);
    }
}

void settle_window(GLFWwindow*)
{
    wait_for_compositor();
    glfwPollEvents();
}
