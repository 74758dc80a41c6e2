// SPDX-License-Identifier: MIT
// The benchmarks' timing: milliseconds on the steady clock, medians and
// quantiles (linear between the two nearest ranks).
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

using clock_type = std::chrono::steady_clock;

inline double ms_since(clock_type::time_point t0)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

// q in [0, 1] of a non-empty v.
inline double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    double at = q * double(v.size() - 1);
    std::size_t i = std::size_t(at);
    double f = at - double(i);
    return i + 1 < v.size() ? v[i] * (1 - f) + v[i + 1] * f : v[i];
}

inline double median(const std::vector<double>& v) { return quantile(v, 0.5); }
