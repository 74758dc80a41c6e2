// SPDX-License-Identifier: MIT
#include "frame_statistics.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace {

constexpr double ns_per_s = 1e9;

// Frames a second of count frames that took total_ns together.
double rate_of(std::size_t count, std::int64_t total_ns)
{
    return double(count) * ns_per_s / double(std::max<std::int64_t>(total_ns, 1));
}

}  // namespace

std::int64_t nearest_rank(const std::vector<std::int64_t>& sorted_ns, int percent)
{
    // ceil(percent * n / 100), in whole numbers: no rounding can move a rank.
    std::size_t n = sorted_ns.size();
    std::size_t rank = (std::size_t(percent) * n + 99) / 100;
    return sorted_ns[std::max<std::size_t>(rank, 1) - 1];
}

time_spread spread_of(std::vector<std::int64_t> times_ns)
{
    std::sort(times_ns.begin(), times_ns.end());
    time_spread s;
    s.min_ns = times_ns.front();
    s.max_ns = times_ns.back();
    s.p50_ns = nearest_rank(times_ns, 50);
    s.p95_ns = nearest_rank(times_ns, 95);
    s.p99_ns = nearest_rank(times_ns, 99);
    // A run of hours in nanoseconds fits 63 bits many times over.
    std::int64_t total = std::accumulate(times_ns.begin(), times_ns.end(), std::int64_t{0});
    s.mean_ns = double(total) / double(times_ns.size());
    return s;
}

frame_rates rates_of(std::vector<std::int64_t> frame_ns)
{
    for (std::int64_t& t : frame_ns)
        t = std::max<std::int64_t>(t, 1);
    frame_rates r;
    r.mean_fps = rate_of(frame_ns.size(), std::accumulate(frame_ns.begin(), frame_ns.end(), std::int64_t{0}));
    std::size_t slowest = (frame_ns.size() + 99) / 100;
    std::partial_sort(frame_ns.begin(), frame_ns.begin() + long(slowest), frame_ns.end(), std::greater<>());
    r.low_1pct_fps = rate_of(slowest, std::accumulate(frame_ns.begin(), frame_ns.begin() + long(slowest), std::int64_t{0}));
    return r;
}

long score_of(const frame_rates& rates)
{
    return std::lround(rates.mean_fps);
}
