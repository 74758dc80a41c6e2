// SPDX-License-Identifier: MIT
// The window system behind GLFW, as far as the program must know it: which
// one shows the window, what to add to GLFW's description when none can be
// reached, and the watch on the connection, so that a display lost during
// the run ends it with one line and status 1 rather than in silence or in
// the window system library's own words.
//
// GLFW 3.3 comes in two builds that share libglfw.so.3, one for X11 and
// one for Wayland; 3.4 has both.  Their native functions
// (glfwGetX11Display, glfwGetWaylandDisplay) are looked up at run time, so
// that the program runs with either build, and so are the few functions of
// libX11 and libwayland-client used here, in the copy GLFW has loaded.  The
// program links libX11 for a window another program made (host_window.h),
// whose connection is its own, and libwayland-client for the wallpaper
// (layer_shell.h), the same one copy GLFW's Wayland build uses.
#pragma once

#include <GLFW/glfw3.h>

#include <string>

// The display a Wayland client connects to, as libwayland names it:
// WAYLAND_DISPLAY, or wayland-0 where that is unset or empty.
std::string wayland_display_name();

// Whether no Wayland compositor answers where libwayland looks for one;
// tried says where that is: "socket PATH", or why there was none to try
// ("no socket: XDG_RUNTIME_DIR is not set").
bool no_wayland_compositor_answers(std::string* tried);

// Whether GLFW shows its windows on a Wayland compositor.  Needs glfwInit.
bool glfw_on_wayland();

// Around glfwInit.  hold_connection_messages keeps back what libwayland
// writes of its own while GLFW's Wayland build connects (its second line
// when XDG_RUNTIME_DIR is unset): a failure's one line says why itself.
// release_connection_messages, once glfwInit has succeeded, writes what was
// held, and libwayland's later messages go to standard error as before.
void hold_connection_messages();
void release_connection_messages();

// What to add, in brackets, to GLFW's description when glfwInit fails: the
// Wayland socket GLFW's Wayland build tried where no compositor answers,
// or the hint to that build when GLFW's X11 build meets a Wayland session;
// with the build's name, since Debian 12 installs one or the other.  Empty
// when there is nothing to add.
std::string glfw_init_failure_hint();

// After glfwInit.  On X11 a lost connection (the server gone) and an error
// the server reports (a request on a window another client destroyed) end
// the process at once, as Xlib's default handlers do, with one line of the
// program's own and status 1 where those wrote Xlib's (six lines for a
// refused request).  On Wayland GLFW takes a broken connection for the
// window's close request: check_display_connection, after the frame loop,
// tells that ending from a real close.
void watch_display_connection();
void check_display_connection();

// Returns once the compositor has handled what the window has sent so far
// and GLFW has handled its answer.  A compositor tells a Wayland client
// the output its surface entered, and so its scale, only once the first
// frame has been committed: one round trip on GLFW's connection receives
// what it sent in answer, and GLFW's handlers, which run inside it, resize
// the framebuffer.  Nothing to wait for on X11.
void wait_for_compositor();
