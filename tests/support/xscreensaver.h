// SPDX-License-Identifier: MIT
// A real xscreensaver of the test's own, on an X server of the test's own
// (x_server.h), running one display mode: the command given, started by
// xscreensaver through /bin/sh with XSCREENSAVER_WINDOW in its
// environment, as on a desktop.
//
// xscreensaver launches no mode as root, so when the tests run as root it
// runs as the unprivileged user nobody (uid 65534), with a HOME of its own
// that holds its settings (.xscreensaver); nobody cannot reach a build tree
// under a private directory, so the mode runs a copy of the program and its
// shaders placed where every user can read them (placed_gyrel).  As any
// other user it runs as that user.  xscreensaver-command talks to it as the
// same user.  Offers placed_gyrel, xscreensaver_run, start_xscreensaver,
// xscreensaver_command and running_copies; needs child_process and
// temp_files.h, and the Debian package xscreensaver.
#pragma once

#include "child_process.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

// The user a saver runs as: nobody for root, the user itself otherwise
// (0 in a launch).
inline unsigned saver_uid() { return geteuid() == 0 ? 65534 : 0; }

// A copy of the built program beside its shaders, in a directory every
// user can read and enter; the program runs there, where it finds
// shaders/.
struct placed_gyrel {
    temp_dir dir;

    placed_gyrel()
    {
        namespace fs = std::filesystem;
        fs::create_directory(dir.path / "shaders");
        for (const char* name : {"vertex.glsl", "fragment.glsl", "gyrel.glsl"})
            fs::copy_file(fs::path(source_dir()) / "shaders" / name, dir.path / "shaders" / name);
        fs::copy_file(gyrel_binary(), binary());
        fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                      | fs::perms::others_read | fs::perms::others_exec);
    }

    std::string binary() const { return (dir.path / "gyrel").string(); }

    // The command that runs the copy with args (each a word that needs no
    // quoting), as a saver's settings hold it.  xscreensaver runs a mode
    // as "exec COMMAND" in /bin/sh, so the change of directory has a shell
    // of its own.  The directory is mkdtemp's, of letters and digits:
    // single quotes hold it as it is.
    std::string command(const std::string& args) const
    {
        return "sh -c \"cd '" + dir.path.string() + "' && exec ./gyrel " + args + "\"";
    }
};

// The processes running the program at path (their /proc/PID/exe), of
// any user.
inline std::vector<pid_t> running_copies(const std::string& path)
{
    namespace fs = std::filesystem;
    std::vector<pid_t> pids;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code link_ec;
        fs::path exe = fs::read_symlink(entry.path() / "exe", link_ec);
        if (!link_ec && exe == path)
            pids.push_back(pid_t(std::stol(name)));
    }
    return pids;
}

struct xscreensaver_run {
    std::string display;  // ":N"
    unsigned uid = saver_uid();
    temp_dir home;        // its HOME, with .xscreensaver
    gyrel_process proc;   // xscreensaver itself; its log (-verbose) on standard error

    ~xscreensaver_run();
};

// xscreensaver-command with option (-activate, -deactivate, -exit), as
// the saver's user, on its display.
inline run_result xscreensaver_command(const xscreensaver_run& s, const std::string& option)
{
    // In the saver's HOME: its user may not enter the build tree, the
    // default place a launch starts in.
    gyrel_process p = start_gyrel(launch{.args = {option},
                                         .cwd = s.home.path.string(),
                                         .env = {"DISPLAY=" + s.display, "HOME=" + s.home.path.string()},
                                         .uid = s.uid,
                                         .binary = "/usr/bin/xscreensaver-command"});
    return wait_gyrel(p, 20.0);
}

inline xscreensaver_run::~xscreensaver_run()
{
    if (proc.pid <= 0)
        return;
    if (gyrel_running(proc))
        xscreensaver_command(*this, "-exit");
    wait_gyrel(proc, 10.0);
}

// Seconds xscreensaver gets to answer its command, on two loaded cores.
inline constexpr double xscreensaver_timeout_s = 30.0;

// Starts xscreensaver on display with one mode, command, which it starts
// on activation (never by itself: its timeout is the longest it takes),
// without a splash screen, a lock or a fade; returns once it answers
// xscreensaver-command.
inline ::testing::AssertionResult start_xscreensaver(xscreensaver_run& s, const std::string& display,
                                                     const std::string& command)
{
    if (access("/usr/bin/xscreensaver", X_OK) != 0)
        return ::testing::AssertionFailure() << "xscreensaver is missing: scripts/setup installs it";
    s.display = display;
    s.home.file(".xscreensaver", "mode: one\nselected: 0\nprograms: " + command
                                     + "\nsplash: False\nlock: False\nfade: False\nunfade: False\n"
                                       "timeout: 720:00:00\n");
    std::filesystem::permissions(s.home.path, std::filesystem::perms::owner_all | std::filesystem::perms::others_exec
                                                  | std::filesystem::perms::others_read);
    if (s.uid != 0 && (chown(s.home.path.c_str(), s.uid, s.uid) != 0
                       || chown((s.home.path / ".xscreensaver").c_str(), s.uid, s.uid) != 0))
        return ::testing::AssertionFailure() << "cannot give " << s.home.path << " to uid " << s.uid;
    // Now and then (one start in ten, on two busy cores) xscreensaver 6.06
    // ends at once with status 1 and nothing said after its first line; a
    // start that did is tried again, twice at most.
    std::string failures;
    for (int attempt = 0; attempt < 3; ++attempt) {
        s.proc = start_gyrel(launch{.args = {"-no-splash", "-verbose"},
                                    .cwd = s.home.path.string(),
                                    .env = {"DISPLAY=" + display, "HOME=" + s.home.path.string()},
                                    .uid = s.uid,
                                    .binary = "/usr/bin/xscreensaver"});
        bool answers = wait_until(
            [&] { return !gyrel_running(s.proc) || xscreensaver_command(s, "-time").status == 0; },
            xscreensaver_timeout_s, 0.2);
        if (answers && gyrel_running(s.proc))
            return ::testing::AssertionSuccess();
        bool ended = !gyrel_running(s.proc);
        run_result r = ended ? wait_gyrel(s.proc, 1.0) : kill_gyrel(s.proc);
        failures += "status " + std::to_string(r.status) + " signal " + std::to_string(r.signal) + "; its output:\n"
                  + r.out + r.err + "\n";
        if (!ended)
            break;  // it ran, and did not answer: no start to try again
    }
    return ::testing::AssertionFailure() << "xscreensaver did not answer: " << failures;
}
