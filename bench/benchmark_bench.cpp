// SPDX-License-Identifier: MIT
// benchmark_bench: what the benchmark's own work costs a frame.
//
//   build/bench/benchmark_bench [PAIRS [window|offscreen]]   (default 300, window)
//
// Run on an X display for the window (scripts/bench starts a virtual one).
// The program's frames (clear, compute pass, 46080 point draws, and what
// ends a frame on its surface), on the surface --benchmark opens, with the
// heap and driver settings the program chooses for it, drawn in
// pairs of the same frame: one with the benchmark's work, through the seam
// of kept frames exactly as main calls it (kept_frame_begins before the
// clear: the GPU query begins, after the read of the one four frames old;
// keep_frame after the draw pass: the query ends, the clock is read, the
// sample kept), and one without it, the order turning every pair, so that
// both see the same machine from one moment to the next.  One benchmark
// runs through all the frames with its work, after its warm-up frames.
// This side times every frame itself on the steady clock, from the end of
// one frame (its swap) to the end of the next.  Reports the medians and
// means of both kinds, their ratios and the median and quartiles of each
// pair's ratio; the time spent inside the benchmark's two calls each frame
// (on this side's clock around them), in the first of them, and in the
// clear that follows it, which the frames without the benchmark time too
// (the driver may wait in whichever call starts the frame); and what finishing the run costs
// once its frames are drawn (the GPU's last results, the statistics, the
// JSON written and put in place, the report).
#include "colour.h"
#include "command_line.h"
#include "driver_settings.h"
#include "gyrel.h"
#include "kept_frames.h"
#include "program_clock.h"
#include "programs.h"
#include "recipe.h"
#include "surface.h"
#include "tables.h"
#include "timing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <numeric>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int warm_up = warm_up_frames - 1;  // the seam sees all but the window's first

double mean(const std::vector<double>& v)
{
    return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

struct drawing {
    surface s;
    graph g{};
    programs p;
    GLuint ssbo = 0;
};

// Where a frame's time went, ms: in the benchmark's two calls, in the
// first of them, and in the clear.
struct frame_parts {
    double hooks_ms = 0, begins_ms = 0, clear_ms = 0;
};

// One frame as main draws it, with the benchmark's hooks when k is given.
frame_parts draw_frame(drawing* d, kept_frames* k, const options& opt, const frame_origin& origin)
{
    frame_parts parts;
    surface_wait_for_frame(&d->s);
    if (k) {
        auto t0 = clock_type::now();
        kept_frame_begins(k);
        parts.begins_ms = parts.hooks_ms = ms_since(t0);
    }
    surface_use_target(&d->s, 0);
    auto t0 = clock_type::now();
    glClearColor(clear_colour.r, clear_colour.g, clear_colour.b, clear_colour.a);
    glClear(GL_COLOR_BUFFER_BIT);
    parts.clear_ms = ms_since(t0);
    calculate_points(&d->g, d->p.compute, d->ssbo);
    draw_gyrel_points(&d->g, d->p.draw);
    if (k) {
        t0 = clock_type::now();
        keep_frame(k, &d->s, &d->g, origin, opt);
        parts.hooks_ms += ms_since(t0);
    }
    surface_target_drawn(&d->s, 0);
    surface_frame_done(&d->s);
    return parts;
}

}  // namespace

int main(int argc, char** argv)
{
    // The shaders under the project root.
    if (chdir(GYREL_SOURCE_DIR) != 0) {
        std::perror(GYREL_SOURCE_DIR);
        return 1;
    }
    int pairs = argc > 1 ? std::atoi(argv[1]) : 300;
    bool offscreen = argc > 2 && std::strcmp(argv[2], "offscreen") == 0;
    std::string results = std::filesystem::temp_directory_path() / ("benchmark_bench." + std::to_string(getpid()));

    options opt;
    opt.benchmark = true;
    opt.headless = offscreen;
    opt.frames = frame_span{0, pairs - 1};
    opt.results_path = results.c_str();
    std::FILE* report = std::fopen("/dev/null", "w");

    // The heap kept across frames and the driver's settings the program
    // chooses for this surface, as main sets them before the driver loads.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    set_driver_settings(offscreen);
    drawing d;
    d.s = open_surface(opt);
    create_graph(&d.g);
    init_point_vertex_data(&d.g);
    d.p = build_programs();
    d.ssbo = create_points_ssbo(&d.g);
    fix_program_time(0);
    frame_origin origin;
    // The frame that shows the window, as main draws it first.
    draw_frame(&d, nullptr, opt, origin);
    surface_settle(&d.s);

    // The benchmark's warm-up frames, then the pairs: one frame with its
    // work and one without, the order turning every pair.
    kept_frames k = prepare_kept_frames(opt);
    k.bench.report = report;
    for (int i = 0; i < warm_up; ++i)
        draw_frame(&d, &k, opt, origin);
    std::vector<double> with_ms, without_ms, hooks_frame_ms, begins_ms, clear_ms[2], pair_ratios;
    auto last = clock_type::now();
    for (int pair = 0; pair < pairs; ++pair) {
        double ms[2] = {};  // [with]
        for (int turn = 0; turn < 2; ++turn) {
            bool with = (pair + turn) % 2 == 0;
            frame_parts parts = draw_frame(&d, with ? &k : nullptr, opt, origin);
            auto now = clock_type::now();
            ms[with] = std::chrono::duration<double, std::milli>(now - last).count();
            last = now;
            (with ? with_ms : without_ms).push_back(ms[with]);
            clear_ms[with].push_back(parts.clear_ms);
            if (with) {
                hooks_frame_ms.push_back(parts.hooks_ms);
                begins_ms.push_back(parts.begins_ms);
            }
        }
        pair_ratios.push_back(ms[1] / ms[0]);
    }
    if (!kept_frames_complete(&k)) {
        std::fprintf(stderr, "benchmark_bench: the benchmark did not end with its last frame\n");
        return 1;
    }
    auto t0 = clock_type::now();
    finish_kept_frames(&k);
    double finish_ms = ms_since(t0);
    std::remove(results.c_str());

    std::printf("%s, %d pairs of frames, one with the benchmark's work and one without, turn about (ms per frame):\n",
                offscreen ? "offscreen 600 x 600" : "600 x 600 window", pairs);
    std::printf("  %-34s median %8.3f   mean %8.3f\n", "without the benchmark", median(without_ms), mean(without_ms));
    std::printf("  %-34s median %8.3f   mean %8.3f\n", "with it (queries, clock, samples)", median(with_ms),
                mean(with_ms));
    std::sort(pair_ratios.begin(), pair_ratios.end());
    std::printf("  with / without: medians %.4f, means %.4f; in each pair: median %.4f, IQR %.4f-%.4f\n",
                median(with_ms) / median(without_ms), mean(with_ms) / mean(without_ms), median(pair_ratios),
                pair_ratios[pair_ratios.size() / 4], pair_ratios[pair_ratios.size() * 3 / 4]);
    std::printf("  the benchmark's two calls themselves, a frame: median %.4f ms, mean %.4f ms (%.5f of a frame)\n",
                median(hooks_frame_ms), mean(hooks_frame_ms), mean(hooks_frame_ms) / mean(with_ms));
    std::printf("  of which the first (the query's begin): median %.4f ms; the clear: median %.4f ms with it,"
                " %.4f ms without\n",
                median(begins_ms), median(clear_ms[1]), median(clear_ms[0]));
    std::printf("  finishing the run of %d frames (last GPU results, statistics, JSON placed, report): %.3f ms,"
                " %.5f of the run\n",
                pairs, finish_ms, finish_ms / std::accumulate(with_ms.begin(), with_ms.end(), 0.0));
    begin_table(offscreen ? "benchmark-cost-offscreen" : "benchmark-cost-window");
    std::printf("| %d pairs, ms | without | with | with ÷ without | each pair's ratio: median (IQR) | in the "
                "benchmark's calls | the clear, with / without | finishing the run |\n"
                "|---|---|---|---|---|---|---|---|\n", pairs);
    std::printf("| %s | %.3f | %.3f | %.3f | **%.4f** (%.3f–%.3f) | %.4f | %.4f / %.4f | %.2f |\n",
                offscreen ? "offscreen" : "window", median(without_ms), median(with_ms),
                median(with_ms) / median(without_ms), median(pair_ratios), pair_ratios[pair_ratios.size() / 4],
                pair_ratios[pair_ratios.size() * 3 / 4], median(hooks_frame_ms), median(clear_ms[1]),
                median(clear_ms[0]), finish_ms);
    end_table();
    std::fclose(report);
    glDeleteBuffers(1, &d.ssbo);
    release_graph(&d.g);
    return 0;
}
