// SPDX-License-Identifier: MIT
// pen_bench: what the pen (pen.h) costs where it draws, and that it costs
// nothing where it does not.
//
//   build/bench/pen_bench [ROUNDS [BASELINE]]      (ROUNDS default 9)
//
// Run on an X display (scripts/bench starts a virtual one).  Each round
// runs, one after the other and in an order that turns every round:
//  - with BASELINE, the path of another build of the program (one from
//    before the pen): the window at 600 x 600 without options, timed from
//    inside by frame_clock (the median frame, swap to swap, after a
//    warm-up), of this build and of BASELINE, both in the project root
//    with its shaders;
//  - a PNG snapshot of 4000 x 4000 at 8.8 s, offscreen, as a process from
//    start to end: with the pen it grows to (6.7 px) and with --pen=1, the
//    one-pixel points every picture was drawn with before; and BASELINE's,
//    where given, after them.
// Each pair's ratio is taken within its round; the medians over the
// rounds and their interquartile ranges are printed.
#include "tables.h"
#include "timing.h"
#include "child_process.h"
#include "temp_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int warm_up_frames = 20;
constexpr int measured_frames = 60;

void print_spread(const char* label, const std::vector<double>& v, const char* unit)
{
    std::printf("  %-34s %9.3f%s  (IQR %.3f-%.3f)\n", label, median(v), unit, quantile(v, 0.25), quantile(v, 0.75));
}

[[noreturn]] void run_failed(const char* what, const run_result& r)
{
    std::fprintf(stderr, "pen_bench: the %s run failed (status %d, signal %d):\n%s", what, r.status, r.signal,
                 r.err.c_str());
    std::exit(1);
}

// The median frame of a plain run of binary in a window, milliseconds.
double window_frame_ms(const std::string& binary, const char* what)
{
    temp_file out;
    gyrel_process p = start_gyrel(launch{
        .env = {"LD_PRELOAD=" GYREL_FRAME_CLOCK, "GYREL_BENCH_OUT=" + out.path,
                "GYREL_BENCH_FRAMES=" + std::to_string(warm_up_frames + measured_frames)},
        .binary = binary});
    run_result r = wait_gyrel(p, 120);
    std::ifstream in(out.path);
    std::string word;
    long peak = 0;
    std::vector<long long> swaps;
    long long ns = 0, cpu = 0, faults = 0, brk = 0;
    if (!(in >> word >> peak) || word != "peak_kib")
        run_failed(what, r);
    while (in >> word >> ns >> cpu >> faults >> brk)
        swaps.push_back(ns);
    if (swaps.size() < std::size_t(warm_up_frames + 2))
        run_failed(what, r);
    std::vector<double> frames;
    for (std::size_t i = warm_up_frames + 1; i < swaps.size(); ++i)
        frames.push_back(double(swaps[i] - swaps[i - 1]) / 1e6);
    return median(frames);
}

// Seconds from start to end of a snapshot run with the pen option given,
// saved in dir.
double snapshot_s(const fs::path& dir, const std::vector<std::string>& pen, const char* what,
                  const std::string& binary = gyrel_binary())
{
    std::vector<std::string> args = {"--headless", "--snapshot", (dir / "poster.png").string(), "--size", "4000x4000",
                                     "--at", "8.8"};
    args.insert(args.end(), pen.begin(), pen.end());
    auto t0 = std::chrono::steady_clock::now();
    gyrel_process p = start_gyrel(launch{.args = args, .binary = binary});
    run_result r = wait_gyrel(p, 300);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!r.exited || r.status != 0)
        run_failed(what, r);
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = argc >= 2 ? std::atoi(argv[1]) : 9;
    if (rounds <= 0)
        rounds = 9;
    const std::string baseline = argc >= 3 ? argv[2] : "";
    temp_dir dir;

    std::vector<double> frame_now, frame_before, frame_ratio, grown, one_pixel, snapshot_ratio, before, before_ratio;
    for (int round = 0; round < rounds; ++round) {
        // Which of each pair runs first turns every round.
        bool pen_first = round % 2 == 0;
        if (!baseline.empty()) {
            double a = 0, b = 0;
            auto this_build = [&] { a = window_frame_ms(gyrel_binary(), "window, this build"); };
            auto other_build = [&] { b = window_frame_ms(baseline, "window, the baseline"); };
            pen_first ? (this_build(), other_build()) : (other_build(), this_build());
            frame_now.push_back(a), frame_before.push_back(b), frame_ratio.push_back(a / b);
        }
        double g = 0, o = 0;
        auto grown_run = [&] { g = snapshot_s(dir.path, {}, "4000 x 4000 snapshot, grown pen"); };
        auto one_pixel_run = [&] { o = snapshot_s(dir.path, {"--pen=1"}, "4000 x 4000 snapshot, --pen=1"); };
        pen_first ? (grown_run(), one_pixel_run()) : (one_pixel_run(), grown_run());
        grown.push_back(g), one_pixel.push_back(o), snapshot_ratio.push_back(g / o);
        if (!baseline.empty()) {
            double b = snapshot_s(dir.path, {}, "4000 x 4000 snapshot, the baseline", baseline);
            before.push_back(b), before_ratio.push_back(g / b);
        }
    }
    std::printf("pen_bench: %d rounds\n", rounds);
    if (!baseline.empty()) {
        std::printf("the window at 600 x 600, no options: the median frame of %d after %d of warm-up\n",
                    measured_frames, warm_up_frames);
        print_spread("this build", frame_now, " ms");
        print_spread("the baseline", frame_before, " ms");
        print_spread("ratio, within a round", frame_ratio, "");
    }
    std::printf("a 4000 x 4000 PNG snapshot at 8.8 s, offscreen, start to end\n");
    print_spread("the grown pen (6.7 px)", grown, " s");
    print_spread("--pen=1, one-pixel points", one_pixel, " s");
    print_spread("ratio, within a round", snapshot_ratio, "");
    if (!baseline.empty()) {
        print_spread("the baseline", before, " s");
        print_spread("the grown pen / the baseline", before_ratio, "");
    }
    begin_table("pen");
    std::printf("| %d rounds | median | IQR |\n|---|---|---|\n", rounds);
    std::printf("| 4000² PNG, grown pen | %.3f s | %.3f–%.3f |\n", median(grown), quantile(grown, 0.25),
                quantile(grown, 0.75));
    std::printf("| 4000² PNG, `--pen=1` | %.3f s | %.3f–%.3f |\n", median(one_pixel), quantile(one_pixel, 0.25),
                quantile(one_pixel, 0.75));
    std::printf("| **grown pen ÷ `--pen=1`**, within a round | **%.3f** | %.3f–%.3f |\n", median(snapshot_ratio),
                quantile(snapshot_ratio, 0.25), quantile(snapshot_ratio, 0.75));
    end_table();
    return 0;
}
