// SPDX-License-Identifier: MIT
// The figures a benchmark gives of its frames: the spread of a set of
// times, and the rates of the frames they time.
//
// Times are whole nanoseconds, the unit of the steady clock and of a GL
// timer query, so that every sample is written exactly (as milliseconds
// with six decimals) and every percentile is one of the samples.
// Percentiles are by the nearest-rank method: the P-th percentile of n
// times, sorted, is the one at rank ceil(P n / 100), counting from 1 (the
// first for P = 0).  It is always a time that was measured, never an
// interpolation between two, and the same whatever order the times came
// in.  The mean is the only figure that is no sample.
//
// The rates are frames per second: the mean rate is the frames over the
// time they took together (not the mean of each frame's own rate, which a
// few fast frames would inflate), and the 1 % low is the same rate over the
// slowest 1 % of the frames alone, ceil(n / 100) of them: with 300 frames
// the slowest 3, with 50 the slowest one.  The score is the mean rate,
// rounded.  Nothing here reads a clock or makes a GL call.
#pragma once

#include <cstdint>
#include <vector>

struct time_spread {
    std::int64_t min_ns = 0;
    double mean_ns = 0;
    std::int64_t p50_ns = 0, p95_ns = 0, p99_ns = 0;
    std::int64_t max_ns = 0;
};

// The spread of times_ns, which holds at least one time.
time_spread spread_of(std::vector<std::int64_t> times_ns);

// The percent-th percentile (0 to 100) of sorted_ns, ascending and not
// empty, by nearest rank.
std::int64_t nearest_rank(const std::vector<std::int64_t>& sorted_ns, int percent);

struct frame_rates {
    double mean_fps = 0;
    double low_1pct_fps = 0;
};

// The rates of frames that took frame_ns each (at least one frame).  A
// frame is counted as at least a nanosecond, so that a rate is finite.
frame_rates rates_of(std::vector<std::int64_t> frame_ns);

// The mean rate rounded to the nearest whole frame a second, halves up.
long score_of(const frame_rates& rates);
