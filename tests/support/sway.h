// SPDX-License-Identifier: MIT
// A sway compositor of the test's own, headless, with outputs of the sizes
// asked for; runs of the program on it as its wallpaper; what an output
// shows, read back with grim; and swaymsg, for what a test changes there.
//
// sway refuses to run as root.  When the tests run as root (CI), it runs
// as the unprivileged user nobody (uid 65534), and so do the program and
// the tools that talk to it, as a wallpaper runs as its compositor's user;
// otherwise everything runs as the user itself.  nobody cannot reach a
// build tree under a private directory (a clone under /root, mktemp -d),
// so the program runs from a copy placed with the shaders in a directory
// every user may read (sway_run::program_dir), which is also the run's
// working directory.  Offers sway_run, start_sway, swaymsg, add_output,
// read_output and on_sway; needs child_process, temp_files.h and
// png_file.h (PNG::PNG, x11_probe).
#pragma once

#include "child_process.h"
#include "png_file.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

// Seconds sway gets to answer on its IPC socket, and a tool of its to
// finish, on two loaded cores.
inline constexpr double sway_timeout_s = 20.0;

// An output's size in pixels, and its scale (pixels a surface-local unit).
struct output_mode {
    int width = 640, height = 480;
    int scale = 1;
};

struct sway_run {
    unsigned uid = geteuid() == 0 ? 65534 : 0;  // whom everything runs as: 0 is the user itself
    temp_dir home;         // HOME and the config
    temp_dir runtime;      // XDG_RUNTIME_DIR: the user's own, mode 0700, as Wayland wants
    temp_dir program_dir;  // copies of the programs run on it, with shaders/
    gyrel_process proc;
    std::string wayland_display;  // the socket's name in the runtime directory ("wayland-1")
    std::string ipc_socket;       // the path swaymsg talks to

    // Collected whether it still runs or a test ended it, so that its
    // captured output is removed too.
    ~sway_run()
    {
        if (proc.pid <= 0)
            return;
        if (gyrel_running(proc))
            signal_gyrel(proc, SIGTERM);
        wait_gyrel(proc, 5.0);
    }
};

namespace sway_detail {

namespace fs = std::filesystem;

inline void open_to_all(const fs::path& dir)
{
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                             | fs::perms::others_read | fs::perms::others_exec);
}

// The one entry of dir whose name starts with prefix and ends with suffix
// (and is not the lock beside a socket); empty while there is none.
inline std::string entry_named(const fs::path& dir, const std::string& prefix, const std::string& suffix)
{
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.size() >= prefix.size() + suffix.size()
            && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0
            && name.find(".lock") == std::string::npos)
            return name;
    }
    return "";
}

inline std::string output_name(std::size_t i) { return "HEADLESS-" + std::to_string(i + 1); }

inline std::string output_lines(const std::string& name, const output_mode& m)
{
    return "output " + name + " resolution " + std::to_string(m.width) + "x" + std::to_string(m.height) + " scale "
         + std::to_string(m.scale) + "\n";
}

}  // namespace sway_detail

// A run of a tool of sway's (swaymsg, grim) as the compositor's user, to
// its end.
inline run_result run_sway_tool(const sway_run& s, const std::string& binary, const std::vector<std::string>& args)
{
    gyrel_process p = start_gyrel(launch{
        .args = args,
        .cwd = s.program_dir.path.string(),
        .env = {"SWAYSOCK=" + s.ipc_socket, "XDG_RUNTIME_DIR=" + s.runtime.path.string(),
                "WAYLAND_DISPLAY=" + s.wayland_display},
        .uid = s.uid,
        .binary = binary,
    });
    return wait_gyrel(p, sway_timeout_s);
}

inline run_result swaymsg(const sway_run& s, const std::vector<std::string>& args)
{
    return run_sway_tool(s, "/usr/bin/swaymsg", args);
}

// Starts sway headless with one output of each mode, HEADLESS-1 on, and
// waits until it answers on its IPC socket with them configured.  extra
// is more of its config (gaps, borders).
inline ::testing::AssertionResult start_sway(sway_run& s, const std::vector<output_mode>& outputs,
                                             const std::string& extra = "")
{
    namespace fs = std::filesystem;
    std::string config = "xwayland disable\n" + extra;
    for (std::size_t i = 0; i < outputs.size(); ++i)
        config += sway_detail::output_lines(sway_detail::output_name(i), outputs[i]);
    s.home.file("config", config);
    for (const fs::path& dir : {s.home.path, s.program_dir.path})
        sway_detail::open_to_all(dir);
    if (s.uid != 0 && chown(s.runtime.path.c_str(), s.uid, s.uid) != 0)
        return ::testing::AssertionFailure() << "cannot give " << s.runtime.path << " to uid " << s.uid;
    s.proc = start_gyrel(launch{
        .args = {"-c", (s.home.path / "config").string()},
        .cwd = s.home.path.string(),
        .env = {"HOME=" + s.home.path.string(), "XDG_RUNTIME_DIR=" + s.runtime.path.string(),
                "WLR_BACKENDS=headless", "WLR_HEADLESS_OUTPUTS=" + std::to_string(outputs.size()),
                "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman", "WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK"},
        .uid = s.uid,
        .binary = "/usr/bin/sway",
    });
    // Answers once its IPC socket is there and it has read its config.
    bool answers = wait_until(
        [&] {
            s.ipc_socket = sway_detail::entry_named(s.runtime.path, "sway-ipc.", ".sock");
            if (s.ipc_socket.empty() || !gyrel_running(s.proc))
                return !gyrel_running(s.proc);
            s.ipc_socket = (s.runtime.path / s.ipc_socket).string();
            return swaymsg(s, {"-t", "get_version"}).status == 0;
        },
        sway_timeout_s, 0.05);
    s.wayland_display = sway_detail::entry_named(s.runtime.path, "wayland-", "");
    if (answers && gyrel_running(s.proc) && !s.wayland_display.empty())
        return ::testing::AssertionSuccess();
    run_result r = gyrel_running(s.proc) ? kill_gyrel(s.proc) : wait_gyrel(s.proc, 1.0);
    return ::testing::AssertionFailure() << "sway did not answer; status " << r.status << "\nits output: " << r.out
                                         << r.err;
}

// A new output, HEADLESS-N for the next N, at the mode given.
inline ::testing::AssertionResult add_output(const sway_run& s, const std::string& name, const output_mode& m)
{
    run_result made = swaymsg(s, {"create_output"});
    if (made.status != 0)
        return ::testing::AssertionFailure() << "swaymsg create_output: " << made.out << made.err;
    run_result sized = swaymsg(s, {"output", name, "resolution", std::to_string(m.width) + "x" + std::to_string(m.height),
                                   "scale", std::to_string(m.scale)});
    if (sized.status != 0)
        return ::testing::AssertionFailure() << "swaymsg output " << name << ": " << sized.out << sized.err;
    return ::testing::AssertionSuccess();
}

// What the output shows, at its size in pixels, top row first; empty
// (read false) when grim could not read it.
inline png_picture read_output(const sway_run& s, const std::string& name)
{
    run_result r = run_sway_tool(s, "/usr/bin/grim", {"-o", name, "-"});
    if (r.status != 0)
        return png_picture{};
    std::FILE* f = fmemopen(r.out.data(), r.out.size(), "rb");
    if (!f)
        return png_picture{};
    png_picture pic = decode_png(f);
    std::fclose(f);
    return pic;
}

// The run l on sway s, as its user, of a copy of binary (the built program
// unless the caller names another) placed in s.program_dir with the
// project's shaders, and run there.
inline launch on_sway(sway_run& s, launch l)
{
    namespace fs = std::filesystem;
    fs::path copy = s.program_dir.path / fs::path(l.binary).filename();
    fs::copy_file(l.binary, copy, fs::copy_options::overwrite_existing);
    if (!fs::exists(s.program_dir.path / "shaders"))
        fs::copy(fs::path(source_dir()) / "shaders", s.program_dir.path / "shaders");
    l.binary = copy.string();
    l.cwd = s.program_dir.path.string();
    l.uid = s.uid;
    for (std::string e : {"WAYLAND_DISPLAY=" + s.wayland_display, "XDG_RUNTIME_DIR=" + s.runtime.path.string(),
                          std::string("DISPLAY")})
        l.env.push_back(e);
    return l;
}
