// SPDX-License-Identifier: MIT
// A Weston compositor of the test's own, and runs of the program on it
// through GLFW's Wayland build.
//
// That build conflicts with the X11 one the program is linked against, so
// it is never installed: scripts/setup unpacks it beside the project, and a
// run finds it through LD_LIBRARY_PATH (both are libglfw.so.3).  Weston runs
// headless, or nested in a window of the tests' X display.  Offers
// start_weston and on_wayland; needs child_process and temp_files.h, and
// the build's paths GYREL_WAYLAND_GLFW_DIR and GYREL_WESTON_CLOSE.
#pragma once

#include "child_process.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#ifndef GYREL_WAYLAND_GLFW_DIR
#error "GYREL_WAYLAND_GLFW_DIR must name the directory that holds GLFW's Wayland build"
#endif
#ifndef GYREL_WESTON_CLOSE
#error "GYREL_WESTON_CLOSE must name the Weston module that sends the close request"
#endif

// Seconds Weston gets to listen on its socket, on two loaded cores.
inline constexpr double weston_timeout_s = 20.0;

struct weston_run {
    temp_dir runtime;  // its XDG_RUNTIME_DIR, of mode 0700 as Wayland wants
    std::string socket = (runtime.path / "wayland-test").string();
    gyrel_process proc;

    // Every window asked to close, as by a close button (the module
    // GYREL_WESTON_CLOSE, which every run loads).
    void send_close_request() const { signal_gyrel(proc, SIGUSR2); }

    // Whether Weston's log held text within timeout_s: the module's
    // "weston_close: asleep" once the idle lock hides every window.
    bool wait_for_log(const std::string& text, double timeout_s) const
    {
        return wait_until([&] { return read_file(proc.err_path).find(text) != std::string::npos; }, timeout_s);
    }

    // Collected whether it still runs or a test ended it, so that its
    // captured output is removed too.
    ~weston_run()
    {
        if (proc.pid <= 0)
            return;
        if (gyrel_running(proc))
            signal_gyrel(proc, SIGTERM);
        wait_gyrel(proc, 5.0);
    }
};

inline bool socket_answers(const std::string& path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    bool answers = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0)
        close(fd);
    return answers;
}

// Starts Weston with the backend and options given (--idle-time=0 unless
// options say otherwise: no screen lock in the middle of a test), on the X
// display named when it is nested (the tests' own, named by DISPLAY, when
// none is), and waits until its socket answers.
inline ::testing::AssertionResult start_weston(weston_run& w, const std::string& backend,
                                               std::vector<std::string> options = {},
                                               const std::string& x_display = "")
{
    bool idle_given = false;
    for (const std::string& o : options)
        idle_given = idle_given || o.rfind("--idle-time=", 0) == 0;
    if (!idle_given)
        options.push_back("--idle-time=0");
    std::vector<std::string> args = {"--backend=" + backend, "--socket=wayland-test", "--modules=" GYREL_WESTON_CLOSE};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + w.runtime.path.string()};
    if (!x_display.empty())
        env.push_back("DISPLAY=" + x_display);
    w.proc = start_gyrel(launch{.args = args, .env = env, .binary = "/usr/bin/weston"});
    // Waits while Weston runs; one that ended is told below.
    wait_until([&] { return socket_answers(w.socket) || !gyrel_running(w.proc); }, weston_timeout_s, 0.02);
    if (socket_answers(w.socket))
        return ::testing::AssertionSuccess();
    run_result r = gyrel_running(w.proc) ? kill_gyrel(w.proc) : wait_gyrel(w.proc, 1.0);
    return ::testing::AssertionFailure() << "weston did not listen on " << w.socket << "; status " << r.status
                                         << "\nits output: " << r.out << r.err;
}

// The run l on the compositor w, through GLFW's Wayland build, with no X
// display to fall back on.
inline launch on_wayland(const weston_run& w, launch l)
{
    for (std::string e : {"WAYLAND_DISPLAY=" + w.socket, "XDG_RUNTIME_DIR=" + w.runtime.path.string(),
                          std::string("LD_LIBRARY_PATH=" GYREL_WAYLAND_GLFW_DIR), std::string("DISPLAY")})
        l.env.push_back(e);
    return l;
}
