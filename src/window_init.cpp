// SPDX-License-Identifier: MIT
#include "window_init.h"

#include "fail.h"
#include "frame.h"

#include <dlfcn.h>
#include <string>

namespace {

// Whether GLFW shows the window on a Wayland compositor.  Only GLFW's
// Wayland build has glfwGetWaylandDisplay (the program is linked with
// either build: they share libglfw.so.3), and GLFW 3.4, which has both
// platforms, gives a display only on Wayland.  The error 3.4 records when
// asked on X11 is cleared.
void* glfw_wayland_display();
bool glfw_on_wayland()
{
    return glfw_wayland_display() != nullptr;
}

// The Wayland display GLFW's Wayland build connected to; nullptr for X11.
void* glfw_wayland_display()
{
    using get_display_fn = void* (*)();
    auto get_display = reinterpret_cast<get_display_fn>(dlsym(RTLD_DEFAULT, "glfwGetWaylandDisplay"));
    void* display = get_display ? get_display() : nullptr;
    glfwGetError(nullptr);
    return display;
}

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

// Escape: the same request as the close button's, so the frame loop ends
// after this frame and the program shuts down as it does then.  F11 and S
// as the header says; every other key is ignored, and so are repeats.
void key_callback(GLFWwindow* window, int key, int, int action, int)
{
    if (action != GLFW_PRESS)
        return;
    if (key == GLFW_KEY_ESCAPE) {
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    } else if (key == GLFW_KEY_F11) {
        toggle_full_screen(window);
    } else if (key == GLFW_KEY_S) {
        auto* requests = static_cast<key_requests*>(glfwGetWindowUserPointer(window));
        if (requests && requests->frames_to_save < most_frames_to_save)
            ++requests->frames_to_save;
    }
}

}  // namespace

GLFWwindow* init_window(const window_request& request)
{
    if (!glfwInit()) {
        std::string reason = glfw_error_description();
        if (request.without_display)
            reason.append(" (").append(request.without_display).append(")");
        fail(message::glfw_uninitialised, reason.c_str());
    }

    // 4.3 is the first version with compute shaders and shader storage
    // buffers; a later core version compatible with it is accepted.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);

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
        window = glfwCreateWindow(video->width, video->height, "gyrel", monitor, nullptr);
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

void watch_keys(GLFWwindow* window, key_requests* requests)
{
    glfwSetWindowUserPointer(window, requests);
}

void toggle_full_screen(GLFWwindow* window)
{
    GLFWmonitor* monitor = glfwGetWindowMonitor(window);
    auto* requests = static_cast<key_requests*>(glfwGetWindowUserPointer(window));
    if (!monitor) {
        monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* video = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (!video)
            return;  // no monitor to fill: the window stays as it is
        if (requests) {
            glfwGetWindowPos(window, &requests->windowed_x, &requests->windowed_y);
            requests->windowed_known = true;
        }
        glfwSetWindowMonitor(window, monitor, 0, 0, video->width, video->height, video->refreshRate);
        return;
    }
    int width = requests ? requests->windowed_width : window_width;
    int height = requests ? requests->windowed_height : window_height;
    int x = 0, y = 0;
    if (requests && requests->windowed_known) {
        x = requests->windowed_x;
        y = requests->windowed_y;
    } else {
        // Started full screen: the window comes back centred on the monitor.
        const GLFWvidmode* video = glfwGetVideoMode(monitor);
        int mx = 0, my = 0;
        glfwGetMonitorPos(monitor, &mx, &my);
        x = mx + (video ? (video->width - width) / 2 : 0);
        y = my + (video ? (video->height - height) / 2 : 0);
    }
    glfwSetWindowMonitor(window, nullptr, x, y, width, height, GLFW_DONT_CARE);
}

void settle_window(GLFWwindow*)
{
    // The compositor tells a Wayland client the output its surface entered,
    // and so its scale, only once the first frame has been committed: one
    // round trip receives what it sent in answer, and GLFW's handlers,
    // which run inside it, resize the framebuffer.  X11 has nothing to wait
    // for.
    if (void* display = glfw_wayland_display()) {
        using roundtrip_fn = int (*)(void*);
        if (auto roundtrip = reinterpret_cast<roundtrip_fn>(dlsym(RTLD_DEFAULT, "wl_display_roundtrip")))
            roundtrip(display);
    }
    glfwPollEvents();
}
