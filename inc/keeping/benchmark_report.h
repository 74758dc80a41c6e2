// SPDX-License-Identifier: MIT
// What a benchmark run found (benchmark_result), and the two forms it is
// given in: the report on standard output, in the style of GL benchmarks
// (a header before the frames, the figures after, the score last), and the
// JSON that --results writes.
//
// Every figure is computed here from the samples alone (frame_statistics.h),
// so that the report, the JSON and anyone who reads the JSON's samples
// agree.  The JSON, an object whose keys come in a fixed order:
//   program, version, renderer, gl_version: strings;
//   surface: "window" or "offscreen";  size: {width, height} in pixels;
//   frames: the count of counted frames;  frame_range: {first, last}, the
//   timeline's frames they are (frame k drawn at at + k / rate);
//   warm_up_frames: drawn before them, not counted;  rate: frames a second
//   of the timeline;  at: seconds;
//   frame_ms, gpu_ms: {min, mean, p50, p95, p99, max}, gpu_ms null where
//   the context has no timer;  fps: {mean, low_1pct};  score: a whole
//   number;  first_frame_ms;
//   samples: one {frame_ms, gpu_ms} a counted frame, in order, gpu_ms null
//   where the context has no timer.
// Times are milliseconds to six decimals, so that a sample's nanoseconds
// are written exactly and a percentile is one of the samples to the digit;
// a mean to the nanosecond, a rate to a thousandth.  Strings are UTF-8,
// bytes that are none written as U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct benchmark_result {
    std::string version;     // the program's
    std::string renderer;    // GL_RENDERER
    std::string gl_version;  // GL_VERSION
    std::string surface;     // "window" or "offscreen"
    int width = 0, height = 0;  // the framebuffer's, in pixels
    long frames = 0;         // frames to count, as the header announces them
    long first_frame = 0;    // the timeline's frame the counted ones begin at
    int warm_up_frames = 0;
    int rate = 30;           // frames a second of the timeline
    double at = 0;           // seconds: frame 0's moment
    std::int64_t first_frame_ns = 0;  // from the run's start to the end of its first frame
    // Each counted frame's time, from the end of the frame before to its
    // own end: the whole loop.  At least one.
    std::vector<std::int64_t> frame_ns;
    // The GPU's time for the same frames' work, one a frame; empty where
    // the context has no timer.
    std::vector<std::int64_t> gpu_ns;
};

// The lines that open the report, before any frame is drawn: the program,
// the context, the surface and what will be drawn.
std::string benchmark_header(const benchmark_result& r);

// The lines that close it: the spread of the times, the rates, the time to
// the first frame and, last, "gyrel score: N".
std::string benchmark_figures(const benchmark_result& r);

// The whole result as JSON, ending in a newline.
std::string benchmark_json(const benchmark_result& r);
