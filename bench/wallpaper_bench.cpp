// SPDX-License-Identifier: MIT
// wallpaper_bench: what a frame of the wallpaper costs against a frame of a
// window of the same size, and what the wallpaper's pacing costs in CPU
// time against drawing with no limit.
//
//   build/bench/wallpaper_bench [FRAMES [PAIRS]]   (default 200 frames, 5 pairs)
//   build/bench/wallpaper_bench --run window|wallpaper FRAMES
//                                                 one run, for the comparison
//
// Run on an X display, for the window (scripts/bench starts a virtual
// one); it starts a sway of its own, headless, with one 640 x 480 output
// (sway.h: as nobody when run as root).  Reports:
//  - the program's frame in a 640 x 480 window (on X, with no limit, as the
//    plain program draws) and on the wallpaper of the 640 x 480 output
//    (--max-fps 0: paced by the frame callbacks alone), through the same
//    surface calls the frame loop makes, with the driver's settings the
//    program chooses for both.  Each frame's work is timed from the moment
//    the surface hands out the frame to its end there and glFinish: wall
//    time and CPU time (every thread's), without the wait for the
//    compositor's frame callback, which the wallpaper spends asleep; and
//    the whole frame's wall time, waits included, beside.  FRAMES frames
//    after two of warm-up, each run a process of its own, the two kinds
//    alternating in PAIRS pairs.  Medians of the runs, and their ratio;
//  - the real program, gyrel --wallpaper --fps, at the default rate (30)
//    and with --max-fps 0, pairs of runs: over the two 5-second periods
//    --fps reports after the first, the frames drawn a second, the CPU
//    time a frame and the share of one core used.  At the default rate the
//    CPU time a frame must be the unlimited run's: no busy waiting.
#include "tables.h"
#include "timing.h"
#include "child_process.h"
#include "command_line.h"
#include "driver_settings.h"
#include "gyrel.h"
#include "processes.h"
#include "programs.h"
#include "surface.h"
#include "sway.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int output_width = 640, output_height = 480;

double wall_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// CPU seconds of every thread of this process.
double process_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One run's line: the work's wall ms, its CPU ms, and the whole frame's
// wall ms, each a frame.
int run_frames(bool wallpaper, int frames)
{
    options opt;
    if (wallpaper) {
        opt.wallpaper = true;
        opt.max_fps = 0;
    } else {
        opt.width = output_width;
        opt.height = output_height;
    }
    set_driver_settings(false);
    surface s = open_surface(opt);
    graph g;
    create_graph(&g);
    init_point_vertex_data(&g);
    programs p = build_programs();
    GLuint ssbo = create_points_ssbo(&g);
    double work_s = 0, work_cpu_s = 0;
    auto frame = [&] {
        if (!surface_wait_for_frame(&s))
            std::exit(1);
        double t0 = wall_seconds(), c0 = process_cpu_seconds();
        for (int target = 0; surface_use_target(&s, target); ++target) {
            glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            calculate_points(&g, p.compute, ssbo);
            draw_gyrel_points(&g, p.draw);
            surface_target_drawn(&s, target);
        }
        surface_frame_done(&s);
        glFinish();
        work_s += wall_seconds() - t0;
        work_cpu_s += process_cpu_seconds() - c0;
    };
    for (int i = 0; i < 2; ++i)  // warm-up: the first frames compile the driver's code
        frame();
    work_s = work_cpu_s = 0;
    double t0 = wall_seconds();
    for (int i = 0; i < frames; ++i)
        frame();
    double whole_s = wall_seconds() - t0;
    std::printf("%.3f %.3f %.3f\n", work_s * 1000.0 / frames, work_cpu_s * 1000.0 / frames, whole_s * 1000.0 / frames);
    glDeleteBuffers(1, &ssbo);
    release_graph(&g);
    surface_release(&s);
    return 0;
}

struct frame_figures {
    double work_ms = 0, cpu_ms = 0, whole_ms = 0;
};

frame_figures run_child(const launch& l)
{
    gyrel_process p = start_gyrel(l);
    run_result r = wait_gyrel(p, 600);
    frame_figures f;
    if (!r.exited || r.status != 0
        || std::sscanf(r.out.c_str(), "%lf %lf %lf", &f.work_ms, &f.cpu_ms, &f.whole_ms) != 3) {
        std::fprintf(stderr, "wallpaper_bench: a run failed (status %d): %s%s\n", r.status, r.out.c_str(),
                     r.err.c_str());
        std::exit(1);
    }
    return f;
}

void compare_frames(sway_run& sway, const std::string& self, int frames, int pairs)
{
    std::vector<frame_figures> runs[2];  // [wallpaper]
    std::string n = std::to_string(frames);
    for (int i = 0; i < pairs; ++i) {
        runs[1].push_back(run_child(on_sway(sway, launch{.args = {"--run", "wallpaper", n}, .binary = self})));
        runs[0].push_back(run_child(launch{.args = {"--run", "window", n}, .env = {"WAYLAND_DISPLAY"}, .binary = self}));
    }
    std::printf("a %d x %d frame, %d frames a run, %d pairs of runs, alternating (ms a frame):\n", output_width,
                output_height, frames, pairs);
    double work[2], cpu[2], whole_frame[2];
    for (bool wallpaper : {false, true}) {
        std::vector<double> w, c, whole;
        for (const frame_figures& f : runs[wallpaper]) {
            w.push_back(f.work_ms);
            c.push_back(f.cpu_ms);
            whole.push_back(f.whole_ms);
        }
        work[wallpaper] = median(w);
        cpu[wallpaper] = median(c);
        std::printf("  %-10s work", wallpaper ? "wallpaper" : "window");
        for (double v : w)
            std::printf(" %7.2f", v);
        whole_frame[wallpaper] = median(whole);
        std::printf("  median %7.2f; CPU median %7.2f; whole frame median %7.2f\n", work[wallpaper], cpu[wallpaper],
                    whole_frame[wallpaper]);
    }
    std::printf("  wallpaper / window: work %.3f, CPU %.3f\n", work[1] / work[0], cpu[1] / cpu[0]);
    begin_table("wallpaper-frame");
    std::printf("| | work | CPU (every thread) | whole frame, waits included |\n|---|---|---|---|\n");
    std::printf("| %d × %d window (GLX on Xvfb) | %.2f | %.2f | %.2f |\n", output_width, output_height, work[0], cpu[0],
                whole_frame[0]);
    std::printf("| wallpaper of a %d × %d output | %.2f | %.2f | %.2f |\n", output_width, output_height, work[1],
                cpu[1], whole_frame[1]);
    std::printf("| **wallpaper ÷ window** | **%.3f** | **%.3f** (goal ≤ 1.05) | |\n", work[1] / work[0],
                cpu[1] / cpu[0]);
    end_table();
}

struct paced_run {
    double fps = 0, cpu_ms_a_frame = 0, core_share = 0;
};

// gyrel --wallpaper --fps (and args) until --fps has told three periods;
// the figures of the last two.
paced_run run_paced(sway_run& sway, const std::vector<std::string>& args)
{
    std::vector<std::string> all = {"--wallpaper", "--fps"};
    all.insert(all.end(), args.begin(), args.end());
    gyrel_process p = start_gyrel(on_sway(sway, launch{.args = all}));
    auto lines = [&] {
        std::string out = read_file(p.out_path);
        return std::count(out.begin(), out.end(), '\n');
    };
    double cpu_at_first = 0;
    bool told = wait_until([&] { return lines() >= 1 || !gyrel_running(p); }, 60, 0.01);
    cpu_at_first = cpu_seconds_of(p.pid);
    told = told && wait_until([&] { return lines() >= 3 || !gyrel_running(p); }, 60, 0.01);
    double cpu_at_third = cpu_seconds_of(p.pid);
    kill(p.pid, SIGTERM);
    run_result r = wait_gyrel(p, 10);
    std::istringstream out(r.out);
    std::string line;
    int frames = 0;
    double seconds = 0;
    for (int i = 0; std::getline(out, line); ++i) {
        int n = 0;
        double s = 0;
        if (i >= 1 && i <= 2 && std::sscanf(line.c_str(), "%d frames in %lf seconds", &n, &s) == 2) {
            frames += n;
            seconds += s;
        }
    }
    if (!told || r.status != 0 || frames == 0) {
        std::fprintf(stderr, "wallpaper_bench: a paced run failed (status %d): %s%s\n", r.status, r.out.c_str(),
                     r.err.c_str());
        std::exit(1);
    }
    double cpu = cpu_at_third - cpu_at_first;
    return {frames / seconds, cpu * 1000.0 / frames, cpu / seconds};
}

void compare_pacing(sway_run& sway, int pairs)
{
    std::vector<paced_run> runs[2];  // [unlimited]
    for (int i = 0; i < pairs; ++i) {
        runs[0].push_back(run_paced(sway, {}));
        runs[1].push_back(run_paced(sway, {"--max-fps", "0"}));
    }
    std::printf("gyrel --wallpaper on the %d x %d output, %d pairs of runs, 10 s of each after 5 s:\n", output_width,
                output_height, pairs);
    double cpu[2];
    std::string rows;
    for (bool unlimited : {false, true}) {
        std::vector<double> fps, ms, share;
        for (const paced_run& r : runs[unlimited]) {
            fps.push_back(r.fps);
            ms.push_back(r.cpu_ms_a_frame);
            share.push_back(r.core_share);
        }
        cpu[unlimited] = median(ms);
        std::printf("  %-22s %6.1f frames a second, CPU %6.2f ms a frame (", unlimited ? "--max-fps 0" : "default (30)",
                    median(fps), cpu[unlimited]);
        for (double v : ms)
            std::printf("%s%.2f", &v == &ms.front() ? "" : " ", v);
        std::printf("), %.2f of a core\n", median(share));
        char row[160];
        std::snprintf(row, sizeof row, "| %s | %.1f | %.2f ms | %.2f |\n",
                      unlimited ? "`--max-fps 0`" : "default (30 a second)", median(fps), cpu[unlimited],
                      median(share));
        rows += row;
    }
    std::printf("  CPU a frame, default / unlimited: %.3f\n", cpu[0] / cpu[1]);
    begin_table("wallpaper-cpu");
    std::printf("| | frames a second | CPU a frame | share of a core |\n|---|---|---|---|\n%s", rows.c_str());
    std::printf("| **default ÷ no limit** | | **%.3f** | |\n", cpu[0] / cpu[1]);
    end_table();
}

}  // namespace

int main(int argc, char** argv)
{
    // A run works where it was started: the copy sway's user runs from, or
    // the project root.
    if (argc == 4 && std::strcmp(argv[1], "--run") == 0)
        return run_frames(std::strcmp(argv[2], "wallpaper") == 0, std::atoi(argv[3]));
    int frames = argc > 1 ? std::atoi(argv[1]) : 200;
    int pairs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::string self = std::filesystem::canonical("/proc/self/exe").string();
    sway_run sway;
    if (!start_sway(sway, {{output_width, output_height, 1}})) {
        std::fprintf(stderr, "wallpaper_bench: sway did not start\n");
        return 1;
    }
    compare_frames(sway, self, frames, pairs);
    compare_pacing(sway, std::max(pairs / 2, 1));
    return 0;
}
