// SPDX-License-Identifier: MIT
// An X server of the test's own: Xvfb on a free display number, which
// -displayfd has it choose and write once it listens.  A test can end it
// (a display lost during a run), and no window of the tests running beside
// it takes its keyboard's focus (a nested compositor typed into).  Offers
// own_x_server and start_x_server; needs child_process and temp_files.h.
#pragma once

#include "child_process.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <string>

struct own_x_server {
    gyrel_process proc;
    std::string name;  // ":N"

    // Collected whether it still runs or a test ended it, so that its
    // captured output is removed too.
    ~own_x_server()
    {
        if (proc.pid > 0)
            kill_gyrel(proc);
    }
};

// Seconds Xvfb gets to listen, on two loaded cores.
inline constexpr double x_server_timeout_s = 20.0;

// screen: its one screen's WIDTHxHEIGHTxDEPTH.
inline ::testing::AssertionResult start_x_server(own_x_server& x, const std::string& screen = "1280x1024x24")
{
    x.proc = start_gyrel(launch{.args = {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"},
                                .binary = "/usr/bin/Xvfb"});
    std::string out;
    wait_until(
        [&] {
            out = read_file(x.proc.out_path);
            return out.find('\n') != std::string::npos || !gyrel_running(x.proc);
        },
        x_server_timeout_s);
    if (out.find('\n') == std::string::npos)
        return ::testing::AssertionFailure() << "Xvfb wrote no display number: " << read_file(x.proc.err_path);
    x.name = ":" + out.substr(0, out.find('\n'));
    return ::testing::AssertionSuccess();
}
