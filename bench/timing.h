// SPDX-License-Identifier: MIT
// The benchmarks' timing: milliseconds on the steady clock, and medians.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

using clock_type = std::chrono::steady_clock;

inline double ms_since(clock_type::time_point t0)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
