// SPDX-License-Identifier: MIT
// The driver's settings that the program's frames favour, chosen before
// the driver loads.
//
// Mesa reads its settings from the environment once, when GLFW (for a
// window) or EGL (offscreen) first opens the driver; the program's frame
// is 46080 one-point draw calls, whose cost is the driver's per-call work,
// not its drawing.  Two settings speed that up, measured in pairs against
// the driver's defaults (bench/driver_bench, docs/performance.md):
//   - MESA_NO_ERROR=1: no error checking of each GL call (the program's
//     calls are valid by construction); every surface and size.
//   - LP_NUM_THREADS=0: llvmpipe draws on the thread that makes the calls,
//     rather than handing each batch to a thread a core and waiting for
//     them at every swap; in a window, of any size from 600 x 600 to
//     3840 x 2160.  Offscreen, where no swap waits and the threads draw
//     while the next frame's calls are made, they win from 4096 x 4096 on
//     (by 3 times at 16384 x 16384) and gain nothing below: the driver
//     keeps them there.
// A setting the environment already holds (whatever its value, even
// empty) is the user's and is left as it is.  Nothing else changes: the
// program's GL calls are the same with any settings.
#pragma once

#include <string>
#include <vector>

enum class setting_source {
    program,      // set by the program, for this place
    environment,  // the user's, kept
};

struct driver_setting {
    std::string name;   // the environment variable the driver reads
    std::string value;  // what it holds for this run
    setting_source source = setting_source::program;
};

// What the program favours for frames drawn offscreen (EGL's framebuffer)
// or in a window, in the order they are described.
std::vector<driver_setting> favoured_driver_settings(bool offscreen);

// Sets in the environment each favoured setting it does not hold yet, and
// gives the settings in force for the run: the favoured ones, and the
// user's values of any variable the program chooses, each marked with
// where it came from.  Call it before the driver loads (before GLFW or EGL
// starts), while the process has one thread.
std::vector<driver_setting> set_driver_settings(bool offscreen);

// The settings in one line, for --info: "MESA_NO_ERROR=1 (gyrel's),
// LP_NUM_THREADS=4 (the environment's)"; "none" when there are none.
std::string described_settings(const std::vector<driver_setting>& settings);
