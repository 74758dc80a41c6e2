// SPDX-License-Identifier: MIT
// Runs a program as a child process and watches it: start, the wait for its
// end (with a deadline), and how it ended, with what it wrote.
//
// start_gyrel runs the built program (or another, such as an installed copy
// or a command that execs it) with its standard streams captured to files.
// Needs nothing but the C library (and temp_files.h beside it); the library
// is built per build tree and knows where that tree's program and the
// project root are.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// Path of the built program, set by the build (GYREL_BINARY).
std::string gyrel_binary();
// The project root, which holds shaders/: the directory the built program
// runs in (GYREL_SOURCE_DIR).
std::string source_dir();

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

// How a run is started; each field left out is the built program's usual
// run: launch{.args = {path}, .cwd = dir}.
struct launch {
    std::vector<std::string> args = {};   // after the program's name
    std::string cwd = source_dir();       // where it runs; the built program needs shaders/ there
    std::vector<std::string> env = {};    // changes: "NAME=value" sets, "NAME" alone removes
    unsigned uid = 0;                     // non-zero (needs root): runs as this user and group
    std::string binary = gyrel_binary();  // or an installed copy, a command that execs the program
    int stdin_fd = -1;                    // standard input, still the caller's; -1: /dev/null
    int stdout_fd = -1;                   // standard output, still the caller's; -1: captured (out)
};

// The program starts with the three standard streams alone: no other
// descriptor of the caller reaches it.
gyrel_process start_gyrel(const launch& l);
// Waits up to timeout_s for the process to end; kills it past that.
run_result wait_gyrel(gyrel_process& p, double timeout_s);
// Kills the process if it is still running, and collects it.
run_result kill_gyrel(gyrel_process& p);
// Sends the process sig, as kill(2) does; -1 (ESRCH) for a process already
// collected or never started, whose pid is no longer its own.
int signal_gyrel(const gyrel_process& p, int sig);
// Whether the process has started and not ended; an ended one is left for
// wait_gyrel to collect.
bool gyrel_running(const gyrel_process& p);

void sleep_seconds(double s);

// Asks ready every step_s seconds until it holds, for timeout_s at most
// (and once more at the end); whether it held.  The timeout is the steady
// clock's seconds, however long each asking takes.
template <class Pred>
bool wait_until(Pred ready, double timeout_s, double step_s = 0.05)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    for (;;) {
        if (ready())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        sleep_seconds(step_s);
    }
}

// As wait_until, for something the running process p is to do: stops
// waiting as soon as p has ended, asking once more then (what it did before
// it ended still counts); whether it held.
template <class Pred>
bool wait_while_running(const gyrel_process& p, Pred ready, double timeout_s, double step_s = 0.05)
{
    bool ended = false;
    bool held = wait_until(
        [&] {
            if (ready())
                return true;
            ended = !gyrel_running(p);
            return ended;
        },
        timeout_s, step_s);
    return held && (!ended || ready());
}
