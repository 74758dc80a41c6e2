// SPDX-License-Identifier: MIT
// Soak: minutes of frames in each mode with the window resized now and
// then.  The resident memory must stay flat after warm-up, the program must
// keep drawing at every size, and it must close with status 0.
//
// GYREL_SOAK_SECONDS sets the length of each mode's run (default 150),
// GYREL_SOAK_HOLD_SECONDS how long each size of the cycle is held (default
// 4; five sizes make a cycle).  A run must hold five cycles to be judged;
// a warm-up longer than the first cycle lengthens it by as many.
// X has no 0 x 0 windows: 1 x 1 is the smallest size a resize can give
// here (the 0 x 0 viewport itself is covered in-process by window_test).
#include "recording.h"
#include "temp_files.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace {

long resident_kib(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// A length in seconds from the environment, or the default.
double soak_setting(const char* name, double default_s)
{
    const char* s = std::getenv(name);
    return s ? std::atof(s) : default_s;
}

// Runs the program with args for the soak's length, the window resized in
// cycles, and judges its resident memory after warm-up.  Warm-up is the
// first cycle, and the cycles after it until the program has made
// warm_up_frames frames (every shape the run shows, however long a frame
// takes here); the cycles it takes past the first lengthen the run, so
// that as many are judged on any machine.
void soak(const std::vector<std::string>& args, std::size_t warm_up_frames = 0)
{
    temp_file record_file;
    const std::string& record = record_file.path;
    running_gyrel r;
    ASSERT_TRUE(start_with_window(r, launch{.args = args, .env = recorder_env(GYREL_RECORDER, record)}));

    // One cycle of sizes, each held for a few seconds; the resident size is
    // compared at the end of each cycle, back at the first size.
    struct size {
        int w, h;
    } const cycle[] = {{1, 1}, {800, 300}, {1, 1}, {300, 700}, {600, 600}};
    const double hold_s = soak_setting("GYREL_SOAK_HOLD_SECONDS", 4.0);
    const double total_s = soak_setting("GYREL_SOAK_SECONDS", 150.0);
    // The cycles of the soak's length, a cycle of warm-up among them.
    const std::size_t planned = std::size_t(std::ceil(total_s / (hold_s * std::size(cycle))));
    std::vector<long> rss_at_cycle_end;
    std::size_t warm_up = 0;  // its cycles, once it is over
    double elapsed = 0;
    std::size_t frames_before = count_dispatches(record);
    while (warm_up == 0 || rss_at_cycle_end.size() < planned + warm_up - 1) {
        for (const size& s : cycle) {
            resize_window(r.dpy, r.window, s.w, s.h);
            // Held for hold_s, or until the program ends, which is told at once.
            wait_until([&] { return !gyrel_running(r.proc); }, hold_s);
            elapsed += hold_s;
            std::size_t frames = count_dispatches(record);
            ASSERT_TRUE(gyrel_running(r.proc)) << "ended after " << elapsed << " s";
            EXPECT_GT(frames, frames_before) << "no frame in " << hold_s << " s at " << s.w << " x " << s.h;
            frames_before = frames;
        }
        rss_at_cycle_end.push_back(resident_kib(r.proc.pid));
        if (warm_up == 0 && frames_before >= warm_up_frames)
            warm_up = rss_at_cycle_end.size();
    }
    std::size_t n_frames = count_dispatches(record);
    EXPECT_TRUE(expect_exit(close_gyrel(r), 0, "", ""));

    // After warm-up buffers of every size have been made once: the cycle
    // after it sets the level, and the cycles after that are judged.
    ASSERT_GE(rss_at_cycle_end.size(), warm_up + 4) << "too short a soak to judge";
    const auto judged_from = rss_at_cycle_end.begin() + std::ptrdiff_t(warm_up);
    long after_warm_up = *judged_from, last = rss_at_cycle_end.back();
    long peak = *std::max_element(judged_from, rss_at_cycle_end.end());
    std::printf("soak: %zu frames in %.0f s, warm-up %zu cycle%s; resident %ld KiB after warm-up, %ld KiB at the end, "
                "peak %ld KiB\n",
                n_frames, elapsed, warm_up, warm_up == 1 ? "" : "s", after_warm_up, last, peak);
    std::printf("soak: resident KiB at the end of each %.0f s cycle:", hold_s * std::size(cycle));
    for (long kib : rss_at_cycle_end)
        std::printf(" %ld", kib);
    std::printf("\n");
    // Flat means no sustained growth.  The driver raises a high-water mark
    // now and then, for a shape it had not drawn before: the clock-driven
    // shapes never repeat exactly, and single steps of 1.4 and 3 MiB have
    // been seen there, each followed by flat cycles.  A leak instead grows
    // cycle after cycle.  So fewer than half of the cycles after warm-up may
    // grow by more than step_kib, and the whole growth stays under
    // one_off_kib.
    constexpr long step_kib = 64, one_off_kib = 8 * 1024;
    std::size_t growing_cycles = 0, n_cycles = rss_at_cycle_end.size() - warm_up - 1;
    for (std::size_t i = warm_up + 1; i < rss_at_cycle_end.size(); ++i)
        growing_cycles += rss_at_cycle_end[i] - rss_at_cycle_end[i - 1] > step_kib;
    EXPECT_LT(2 * growing_cycles, n_cycles) << "resident memory grew by more than " << step_kib << " KiB in "
                                            << growing_cycles << " of " << n_cycles << " cycles";
    EXPECT_LT(peak - after_warm_up, one_off_kib) << "resident memory grew by " << (peak - after_warm_up) << " KiB";
}

TEST(soak, time_mode)
{
    soak({});
}

// A file that walks every byte value through each of the three parameters,
// 256 triples a pass and one update that finds its end: warm-up lasts
// until the first frame and one whole pass have been drawn, every shape the
// soak will show, so the driver's high-water marks for them are set by then
// and what grows later is a leak, not a new picture.
TEST(soak, file_mode)
{
    std::string triples;
    for (unsigned i = 0; i < 256; ++i)
        triples += {char(i), char(i * 7 + 3), char(i * 13 + 5)};
    temp_file data(triples);
    soak({data.path}, 1 + 256 + 1);
}

}  // namespace
