// SPDX-License-Identifier: MIT
#include "window_system.h"

#include "fail.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Last: Xlib's macros (None, Bool, Status) break the headers above.  Only
// its types are used; its functions are looked up in GLFW's copy.
#include <X11/Xlib.h>

namespace {

// GLFW's native function name, or nullptr where this build lacks it.
void* glfw_function(const char* name)
{
    return dlsym(RTLD_DEFAULT, name);
}

// A function of the window system library soname, from the copy already
// loaded (by GLFW, or by the libraries it loads); nullptr when none is.
// GLFW 3.4 opens these libraries for itself alone, out of reach of
// RTLD_DEFAULT: the soname finds the same copy.
void* loaded_function(const char* soname, const char* name)
{
    void* library = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    void* function = library ? dlsym(library, name) : nullptr;
    if (library)
        dlclose(library);  // the copy stays: GLFW holds it
    return function;
}

// GLFW 3.4's names of its platforms (glfwGetPlatform), which GLFW 3.3's
// header lacks.
constexpr int glfw_platform_wayland = 0x00060003;
constexpr int glfw_platform_x11 = 0x00060004;

// GLFW's connection to the display of platform, through its getter, or
// nullptr when GLFW shows its windows on another.  GLFW 3.4 has both
// platforms and names the one it chose; a build of 3.3 has the getter of
// its own platform alone.  The getter is asked only on its own platform,
// where it records no error.  Needs glfwInit.
void* glfw_display(int platform, const char* getter)
{
    using get_platform_fn = int (*)();
    using get_display_fn = void* (*)();
    auto get_platform = reinterpret_cast<get_platform_fn>(glfw_function("glfwGetPlatform"));
    if (get_platform && get_platform() != platform)
        return nullptr;
    auto get_display = reinterpret_cast<get_display_fn>(glfw_function(getter));
    return get_display ? get_display() : nullptr;
}

void* glfw_wayland_display()
{
    return glfw_display(glfw_platform_wayland, "glfwGetWaylandDisplay");
}

// --- Wayland -----------------------------------------------------------------

// libwayland-client's C interface, as far as it is used here.
using wl_log_fn = void (*)(const char* format, std::va_list args);
using wl_log_set_handler_client_fn = void (*)(wl_log_fn handler);
using wl_display_get_error_fn = int (*)(void* display);
using wl_display_get_fd_fn = int (*)(void* display);
using wl_display_roundtrip_fn = int (*)(void* display);
constexpr const char* wayland_client = "libwayland-client.so.0";

// What libwayland wrote while held (each message ends in its newline).
std::string held_messages;

void hold_message(const char* format, std::va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    held_messages += text;
}

// As libwayland's own handler writes them.
void write_message(const char* format, std::va_list args)
{
    std::vfprintf(stderr, format, args);
}

void set_wayland_log(wl_log_fn handler)
{
    auto set_handler =
        reinterpret_cast<wl_log_set_handler_client_fn>(loaded_function(wayland_client, "wl_log_set_handler_client"));
    if (set_handler)
        set_handler(handler);
}

// --- X11 -----------------------------------------------------------------------

std::string x_display_name(Display* dpy)
{
    using display_string_fn = char* (*)(Display*);
    auto display_string = reinterpret_cast<display_string_fn>(loaded_function("libX11.so.6", "XDisplayString"));
    const char* name = display_string ? display_string(dpy) : nullptr;
    return name ? name : "";
}

// Xlib ends the process itself if this returns.
int x_connection_lost(Display* dpy)
{
    fail(message::x_display_lost, quoted_name(x_display_name(dpy)).c_str());
}

int x_request_refused(Display* dpy, XErrorEvent* error)
{
    using get_error_text_fn = int (*)(Display*, int, char*, int);
    auto get_error_text = reinterpret_cast<get_error_text_fn>(loaded_function("libX11.so.6", "XGetErrorText"));
    char text[256] = "";
    if (get_error_text)
        get_error_text(dpy, error->error_code, text, sizeof text);
    if (!*text)
        std::snprintf(text, sizeof text, "error %d", error->error_code);
    fail(message::x_request_refused, escaped(text).c_str());
}

}  // namespace

std::string wayland_display_name()
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name && *name ? name : "wayland-0";
}

bool no_wayland_compositor_answers(std::string* tried)
{
    if (const char* socket = std::getenv("WAYLAND_SOCKET"); socket && *socket) {
        *tried = "the connection WAYLAND_SOCKET hands over";
        return true;
    }
    const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    std::string name = wayland_display_name();
    std::string path;
    if (name[0] == '/')
        path = name;
    else if (runtime_dir && runtime_dir[0] == '/')
        path = std::string(runtime_dir) + "/" + name;
    if (path.empty()) {
        *tried = "no socket: XDG_RUNTIME_DIR is not set";
        return true;
    }
    *tried = "socket " + quoted_name(path);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    bool answers = false;
    if (fd >= 0 && path.size() < sizeof address.sun_path) {
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        answers = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    if (fd >= 0)
        close(fd);
    return !answers;
}

bool glfw_on_wayland()
{
    return glfw_wayland_display() != nullptr;
}

void hold_connection_messages()
{
    held_messages.clear();
    set_wayland_log(hold_message);
}

void release_connection_messages()
{
    set_wayland_log(write_message);
    std::fputs(held_messages.c_str(), stderr);
    held_messages.clear();
}

std::string glfw_init_failure_hint()
{
    bool has_x11 = glfw_function("glfwGetX11Display") != nullptr;
    bool has_wayland = glfw_function("glfwGetWaylandDisplay") != nullptr;
    if (has_wayland && !has_x11) {
        // Only where no compositor answers: one that refused GLFW (one
        // without xdg-shell) is told by GLFW's description alone.
        std::string tried;
        if (!no_wayland_compositor_answers(&tried))
            return "";
        return tried + "; this is GLFW's Wayland build, which runs on Wayland only";
    }
    if (has_x11 && !has_wayland) {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (wayland && *wayland)
            return "this is GLFW's X11 build, which needs an X display or Xwayland; "
                   "its Wayland build is Debian's libglfw3-wayland";
    }
    return "";
}

void watch_display_connection()
{
    if (!glfw_display(glfw_platform_x11, "glfwGetX11Display"))
        return;
    using set_io_handler_fn = XIOErrorHandler (*)(XIOErrorHandler);
    using set_handler_fn = XErrorHandler (*)(XErrorHandler);
    auto set_io_handler = reinterpret_cast<set_io_handler_fn>(loaded_function("libX11.so.6", "XSetIOErrorHandler"));
    auto set_handler = reinterpret_cast<set_handler_fn>(loaded_function("libX11.so.6", "XSetErrorHandler"));
    if (set_io_handler)
        set_io_handler(x_connection_lost);
    if (set_handler)
        set_handler(x_request_refused);
}

// GLFW 3.3 and 3.4 stop reading at the first failure to send, on which
// libwayland records no error, so the socket itself is asked too: a
// compositor that has gone leaves it hung up.
void check_display_connection()
{
    void* display = glfw_wayland_display();
    auto get_error = reinterpret_cast<wl_display_get_error_fn>(loaded_function(wayland_client, "wl_display_get_error"));
    auto get_fd = reinterpret_cast<wl_display_get_fd_fn>(loaded_function(wayland_client, "wl_display_get_fd"));
    if (!display || !get_error || !get_fd)
        return;
    int error = get_error(display);
    pollfd connection{.fd = get_fd(display), .events = POLLIN, .revents = 0};
    if (error == 0 && poll(&connection, 1, 0) == 1 && (connection.revents & (POLLHUP | POLLERR)))
        error = EPIPE;
    if (error == 0)
        return;
    // A compositor gone leaves a closed or a reset connection, as it goes:
    // told alike, as on X11.  Any other reason (a protocol error, which
    // libwayland has described on a line of its own) is given.
    std::string name = quoted_name(wayland_display_name());
    if (error == EPIPE || error == ECONNRESET)
        fail(message::wayland_display_lost, name.c_str());
    fail(message::wayland_display_lost_because, name.c_str(), std::strerror(error));
}

void wait_for_compositor()
{
    void* display = glfw_wayland_display();
    auto roundtrip = reinterpret_cast<wl_display_roundtrip_fn>(loaded_function(wayland_client, "wl_display_roundtrip"));
    if (display && roundtrip)
        roundtrip(display);
}
