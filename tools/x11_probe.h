// End-to-end driving of the real gyrel program on an X display.
//
// start_gyrel runs build/gyrel (or another program, such as an installed
// copy) as a child process with its standard streams captured to files; the
// X helpers find its window by title, read its pixels, resize it, send it
// the close request a window manager's close button sends (WM_PROTOCOLS /
// WM_DELETE_WINDOW) and send it key strokes.  Everything here talks to the
// real X server named by DISPLAY; nothing is simulated.
#pragma once

#include <cstdint>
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

struct gyrel_process {
    pid_t pid = -1;
    std::string out_path;
    std::string err_path;
};

struct run_result {
    bool exited = false;     // ended through exit/return, not a signal
    int status = -1;         // exit status when exited
    int signal = 0;          // terminating signal otherwise
    bool timed_out = false;  // did not end in time and was killed
    bool core_dumped = false;
    std::string out;
    std::string err;
    std::string stacks;      // every thread's stack when it timed out
};

// Path of the built program, set by the build (GYREL_BINARY).
std::string gyrel_binary();
// The project root, which holds shaders/ (GYREL_SOURCE_DIR).
std::string source_dir();

// env_changes: "NAME=value" to set, "NAME" alone to remove.  A non-zero
// run_as_uid (which needs root) runs the program as that user and group.
// binary: the program to run in place of the built one (an installed copy,
// a launcher that execs it); empty for gyrel_binary().  Standard input is
// stdin_fd when given (the caller still owns it), /dev/null otherwise.  The
// program starts with the three standard streams alone: no other
// descriptor of the caller reaches it.
gyrel_process start_gyrel(const std::vector<std::string>& args, const std::string& cwd,
                          const std::vector<std::string>& env_changes = {}, unsigned run_as_uid = 0,
                          const std::string& binary = {}, int stdin_fd = -1);
// Waits up to timeout_s for the process to end; kills it past that.
run_result wait_gyrel(gyrel_process& p, double timeout_s);
// Kills the process if it is still running, and collects it.
run_result kill_gyrel(gyrel_process& p);
bool gyrel_running(const gyrel_process& p);

Display* open_display();
void close_display(Display* dpy);  // accepts nullptr
// The viewable top-level window whose WM_NAME is title and, for pid > 0,
// whose _NET_WM_PID is pid; 0 when none shows up within timeout_s, or at
// once when the child process pid has ended without one.
Window find_window(Display* dpy, const std::string& title, pid_t pid, double timeout_s);
// Size in pixels, or {0, 0} when the window is gone.
void window_size(Display* dpy, Window w, int* width, int* height);
rgb_image read_window(Display* dpy, Window w);
void resize_window(Display* dpy, Window w, int width, int height);
void send_close_request(Display* dpy, Window w);
// A press and release of the key named by keysym (an X keysym name such as
// "Escape" or "q"), sent to the window itself as the X server would deliver
// them to the focused window.  False when the name is no key of the display.
bool send_key(Display* dpy, Window w, const std::string& keysym);
std::string window_title(Display* dpy, Window w);

bool write_png(const rgb_image& image, const std::string& path);
void sleep_seconds(double s);
