// SPDX-License-Identifier: MIT
// The benchmark (--benchmark): a run that keeps the times of its frames
// instead of their pixels, reports them, and ends with status 0.  It is
// one keeper behind the seam of kept frames (kept_frames.h).
//
// It draws warm_up_frames frames first, which the header names and no
// figure counts (the driver compiles its shaders' code and fills its
// caches in the first frames; the first of them is the frame that shows
// the surface, which the frame loop draws before any frame it keeps), then
// the frames of the timeline that --frames chooses (the first 300 by
// default): frame k drawn with the program's clock standing at --at + k /
// --rate, as a recording draws it, and as fast as the surface allows.  The
// warm-up frames stand at the first counted frame's moment.
//
// Each frame is timed twice:
//   - on the monotonic clock, from the end of the frame before to its own
//     end, an end being the moment its draw pass is done: one whole turn
//     of the frame loop (the frame before's swap and events, the wait for
//     this one, its clear, compute and draw passes), so that the times of
//     the frames add up to the run's;
//   - on the GPU, its clear and its two passes (gpu_timer.h), where the
//     context has a timer.
// The time to the first frame runs from the benchmark's preparation, as
// the program starts, to the end of the first frame drawn: its swap and
// the events after it.
//
// The report goes to standard output (benchmark_report.h): its header once
// the first frame is shown, its figures after the last.  With --results,
// the JSON goes to the file through the program's safe placement
// (file_place.h), or with "-" to standard output, and the report then to
// standard error, so that standard output holds the JSON alone.  Nothing
// here runs unless --benchmark asks: the timer queries, the renderer's
// strings and the clock reads are the benchmark's own.
#pragma once

#include "benchmark_report.h"
#include "command_line.h"
#include "file_place.h"
#include "gpu_timer.h"
#include "surface.h"

#include <cstdint>
#include <cstdio>

// Frames drawn before the counted ones, the one that shows the surface
// among them.
inline constexpr int warm_up_frames = 5;

struct benchmark_run {
    benchmark_result result;
    const char* results_name = nullptr;  // --results; "-" for standard output
    file_target results;                 // its place, checked before any window
    std::FILE* report = stdout;          // where the report goes
    std::int64_t start_ns = 0;           // the monotonic clock at the preparation
    std::int64_t drawn_ns = 0;           // the monotonic clock as the last frame's draw pass ended
    long begun = 0;                      // frames begun, from the first after the one that shows the surface
    long drawn = 0;                      // of those, frames drawn
    gpu_timer gpu;
};

// Everything that can be checked before a window: the place of --results.
// Ends the process with one line naming the file otherwise.
benchmark_run prepare_benchmark(const options& opt);

// The moment of the next frame the benchmark draws: seconds of the
// program's clock.
double benchmark_moment(const benchmark_run* b);

// Before a frame's clear (every frame after the one that shows the
// surface): the frame before it has ended.
void benchmark_frame_begins(benchmark_run* b);

// After the frame's draw pass, drawn into s.
void benchmark_frame_drawn(benchmark_run* b, const surface* s);

// Whether every frame the benchmark draws has been drawn.
bool benchmark_complete(const benchmark_run* b);

// After the last frame's draw pass: the GPU's last results, the JSON, the
// figures and the score.  Ends the process with one line, leaving nothing
// under --results, when the JSON cannot be written or placed.
void finish_benchmark(benchmark_run* b);

// The surface closed before the last frame: ends the process with one line.
[[noreturn]] void abandon_benchmark(const benchmark_run* b);
