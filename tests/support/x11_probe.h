// SPDX-License-Identifier: MIT
// The real program's window on an X display, seen and driven from outside
// as a desktop would: find a window by title and owner, read its pixels,
// resize it, send it the close request a window manager's close button
// sends (WM_PROTOCOLS / WM_DELETE_WINDOW) and key strokes.  Everything here
// talks to the real X server named by DISPLAY; nothing is simulated.
// Starting and watching the program itself is child_process.h's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// Xlib's own types, declared rather than included: Xlib.h defines macros
// (None, Bool, Status) that break other headers included after it.
struct _XDisplay;
typedef struct _XDisplay Display;
typedef unsigned long Window;

struct rgb_image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // row 0 is the top row, 3 bytes a pixel

    const std::uint8_t* at(int x, int y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
};

// The display named (by DISPLAY when the name is empty); none is a broken
// machine, not a result: the program stops with a message.
Display* open_display(const std::string& name = "");
void close_display(Display* dpy);  // accepts nullptr
// The windows this connection makes stay when it is closed, until the server ends.
void keep_windows_after_close(Display* dpy);
// The viewable top-level window whose WM_NAME is title and, for pid > 0,
// whose _NET_WM_PID is pid; 0 when none shows up within timeout_s, or at
// once when owner_running answers false (a program that ended at start-up
// shows no window, and waiting would only hide its message).
Window find_window(Display* dpy, const std::string& title, pid_t pid, double timeout_s,
                   const std::function<bool()>& owner_running);
// The same for the window whose WM_CLASS class is res_class (a nested
// Wayland compositor's, which has no WM_NAME).
Window find_window_of_class(Display* dpy, const std::string& res_class, double timeout_s,
                            const std::function<bool()>& owner_running);
// Size in pixels, or {0, 0} when the window is gone.
void window_size(Display* dpy, Window w, int* width, int* height);
// The default screen's root window: the desktop's background.
Window root_window(Display* dpy);
// The default screen's size in pixels: what a full-screen window covers.
void screen_size(Display* dpy, int* width, int* height);
rgb_image read_window(Display* dpy, Window w);
void resize_window(Display* dpy, Window w, int width, int height);
// Moves the window's top left corner to (x, y) on the screen, as a user
// dragging it would.
void move_window(Display* dpy, Window w, int x, int y);
// Where the window's top left corner is on the screen, in pixels.
void window_position(Display* dpy, Window w, int* x, int* y);
void send_close_request(Display* dpy, Window w);
// Destroys the window as another client can (xdotool windowclose does):
// its owner is not asked, and learns it from the server's next refusal.
void destroy_window(Display* dpy, Window w);
// A window of the test's own for the program to draw into, as a
// screensaver or a wrapper makes one: a top-level window of width x height
// pixels at (x, y), mapped and shown, on a visual of the kind asked for
// (the screen's default; a DirectColor one, which EGL has no config for;
// or no visual at all, an input-only window).  Its id; 0 when the screen
// has no such visual.  The program never maps, resizes or destroys it:
// the test does, with the calls beside these.
enum class host_visual { default_visual, direct_colour, input_only };
Window make_window(Display* dpy, int width, int height, host_visual visual = host_visual::default_visual, int x = 0,
                   int y = 0);
void map_window(Display* dpy, Window w);
void unmap_window(Display* dpy, Window w);
// Raises w over every other window.
void raise_window(Display* dpy, Window w);
// A press and release of the key named by keysym (an X keysym name such as
// "Escape" or "q"), sent to the window itself as the X server would deliver
// them to the focused window.  With repeats, the key is held down: that
// many more presses come before the release, as the server's auto-repeat
// delivers them to a client that asked for detectable repeats (GLFW
// does).  False when the name is no key of the display.
bool send_key(Display* dpy, Window w, const std::string& keysym, int repeats = 0);
std::string window_title(Display* dpy, Window w);
// Gives the window the keyboard focus, as a click would.  A window that
// acts on focus (a nested Wayland compositor passes keys on only while it
// has it) needs it again whenever another window has taken it: every
// GLFW window takes the focus when it is shown.
void focus_window(Display* dpy, Window w);
