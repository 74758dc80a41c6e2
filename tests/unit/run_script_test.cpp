// SPDX-License-Identifier: MIT
// scripts/run where there is no display saves a frame instead of showing
// the curve: the options only a watched run uses are left out of it, each
// said in one line on standard error, and every other argument is handed
// on as it was given (scripts/lib/offscreen.bash, run in a real bash).
#include "child_process.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string library = std::string(GYREL_SOURCE_DIR) + "/scripts/lib/offscreen.bash";

struct handed_on {
    std::vector<std::string> args;  // what the snapshot is given
    std::string err;                // what is said of the rest
    run_result ran;
};

handed_on offscreen_arguments(const std::vector<std::string>& args)
{
    launch l{.args = {"--norc", "--noprofile", "-c",
                      "set -euo pipefail; . \"$0\"; offscreen_arguments \"$@\"; "
                      "for a in \"${offscreen_args[@]}\"; do printf '%s\\n' \"$a\"; done",
                      library},
             .binary = "/bin/bash"};
    l.args.insert(l.args.end(), args.begin(), args.end());
    gyrel_process p = start_gyrel(l);
    handed_on h;
    h.ran = wait_gyrel(p, 10);
    std::istringstream lines(h.ran.out);
    for (std::string line; std::getline(lines, line);)
        h.args.push_back(line);
    h.err = h.ran.err;
    return h;
}

std::string left_out(const std::string& what)
{
    return "scripts/run: " + what + " left out: it is for watching the curve, and without a display the frame at 8.8 s "
           "is saved instead\n";
}

TEST(run_script, without_a_display_only_a_watched_runs_options_are_left_out_and_said)
{
    struct {
        const char* label;
        std::vector<std::string> args;
        std::vector<std::string> handed;
        std::string err;
    } const cases[] = {
        {"the frame rate", {"--fps"}, {}, left_out("--fps")},
        {"its limit and its value, before a data file", {"--max-fps", "20", "data"}, {"data"},
         left_out("--max-fps 20")},
        {"options joined to their values, among others kept", {"--max-fps=20", "--colour", "red", "--fullscreen"},
         {"--colour", "red"}, left_out("--max-fps=20") + left_out("--fullscreen")},
        {"the desktop's surfaces, in both spellings", {"--window-id", "0x2a", "-root", "--root", "-window-id=5"}, {},
         left_out("--window-id 0x2a") + left_out("-root") + left_out("--root") + left_out("-window-id=5")},
        {"a wallpaper and its outputs and layer",
         {"--wallpaper", "--output", "DP-1", "--output=HDMI-A-1", "--layer", "top"}, {},
         left_out("--wallpaper") + left_out("--output DP-1") + left_out("--output=HDMI-A-1") + left_out("--layer top")},
        {"a value missing at the end", {"--colour", "navy", "--max-fps"}, {"--colour", "navy"}, left_out("--max-fps")},
        {"what a snapshot takes, as it was given", {"--info", "--size", "800x600", "--background=navy", "-"},
         {"--info", "--size", "800x600", "--background=navy", "-"}, ""},
        {"after --, data files whatever their names", {"data", "--", "--fps", "--max-fps", "a b"},
         {"data", "--", "--fps", "--max-fps", "a b"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        handed_on h = offscreen_arguments(c.args);
        EXPECT_TRUE(h.ran.exited && h.ran.status == 0) << "status " << h.ran.status << " signal " << h.ran.signal;
        EXPECT_EQ(h.args, c.handed);
        EXPECT_EQ(h.err, c.err);
    }
}

}  // namespace
