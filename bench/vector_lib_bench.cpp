// SPDX-License-Identifier: MIT
// ns per call of each math library function against its libm counterpart,
// on the same inputs in one run.
//
//   build/bench/vector_lib_bench
//
// Each benchmark runs the function over 4096 arguments spread over its
// domain and counts one item per call.  Every function is handed over as
// its own lambda, so that each loop calls it directly: the build links
// vector_lib with link-time optimisation, as the program does, and the
// compiler may inline it there.
#include "vector_lib.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int n_args = 4096;

std::vector<float> spread(float lo, float hi)
{
    std::vector<float> v(n_args);
    for (int i = 0; i < n_args; ++i)
        v[i] = lo + (hi - lo) * float((i * 2654435761u) % n_args) / float(n_args);
    return v;
}

// Log-spaced positive normals for the reciprocal square root.
std::vector<float> positive()
{
    std::vector<float> v(n_args);
    for (int i = 0; i < n_args; ++i)
        v[i] = std::ldexp(1.0f + float(i % 97) / 97.0f, (i * 7) % 120 - 60);
    return v;
}

// Two loops over the same arguments.  "sum" adds the results up: the calls
// can only overlap as far as the processor looks ahead.  "map" writes each
// result to an array of its own, as a caller filling a table does: the
// compiler is then free to run the calls side by side in vector registers
// where the function allows it.
template <class Fn>
void run(benchmark::State& state, const std::vector<float>& args, Fn f)
{
    for (auto _ : state) {
        float sum = 0;
        for (float x : args)
            sum += f(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(args.size()));
}

template <class Fn>
void map(benchmark::State& state, const std::vector<float>& args, Fn f)
{
    alignas(64) static float in[n_args];
    alignas(64) static float out[n_args];
    std::copy(args.begin(), args.end(), in);
    for (auto _ : state) {
        benchmark::DoNotOptimize(in);
        for (int i = 0; i < n_args; ++i)
            out[i] = f(in[i]);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n_args);
}

const std::vector<float> angles = spread(-100.0f, 100.0f);
const std::vector<float> slopes = spread(-10.0f, 10.0f);
const std::vector<float> unit = spread(-1.0f, 1.0f);
const std::vector<float> positives = positive();

void sum_sinv(benchmark::State& s) { run(s, angles, [](float x) { return sinv(x); }); }
void map_sinv(benchmark::State& s) { map(s, angles, [](float x) { return sinv(x); }); }
void sum_sinf(benchmark::State& s) { run(s, angles, [](float x) { return std::sin(x); }); }
void map_sinf(benchmark::State& s) { map(s, angles, [](float x) { return std::sin(x); }); }
void sum_cosv(benchmark::State& s) { run(s, angles, [](float x) { return cosv(x); }); }
void map_cosv(benchmark::State& s) { map(s, angles, [](float x) { return cosv(x); }); }
void sum_cosf(benchmark::State& s) { run(s, angles, [](float x) { return std::cos(x); }); }
void map_cosf(benchmark::State& s) { map(s, angles, [](float x) { return std::cos(x); }); }
void sum_tanv(benchmark::State& s) { run(s, angles, [](float x) { return tanv(x); }); }
void map_tanv(benchmark::State& s) { map(s, angles, [](float x) { return tanv(x); }); }
void sum_tanf(benchmark::State& s) { run(s, angles, [](float x) { return std::tan(x); }); }
void map_tanf(benchmark::State& s) { map(s, angles, [](float x) { return std::tan(x); }); }
void sum_rsqrtv(benchmark::State& s) { run(s, positives, [](float x) { return rsqrtv(x); }); }
void map_rsqrtv(benchmark::State& s) { map(s, positives, [](float x) { return rsqrtv(x); }); }
void sum_inv_sqrtf(benchmark::State& s) { run(s, positives, [](float x) { return 1.0f / std::sqrt(x); }); }
void map_inv_sqrtf(benchmark::State& s) { map(s, positives, [](float x) { return 1.0f / std::sqrt(x); }); }
void sum_arctanv(benchmark::State& s) { run(s, slopes, [](float x) { return arctanv(x); }); }
void map_arctanv(benchmark::State& s) { map(s, slopes, [](float x) { return arctanv(x); }); }
void sum_atanf(benchmark::State& s) { run(s, slopes, [](float x) { return std::atan(x); }); }
void map_atanf(benchmark::State& s) { map(s, slopes, [](float x) { return std::atan(x); }); }
void sum_arcsinv(benchmark::State& s) { run(s, unit, [](float x) { return arcsinv(x); }); }
void map_arcsinv(benchmark::State& s) { map(s, unit, [](float x) { return arcsinv(x); }); }
void sum_asinf(benchmark::State& s) { run(s, unit, [](float x) { return std::asin(x); }); }
void map_asinf(benchmark::State& s) { map(s, unit, [](float x) { return std::asin(x); }); }
void sum_arccosv(benchmark::State& s) { run(s, unit, [](float x) { return arccosv(x); }); }
void map_arccosv(benchmark::State& s) { map(s, unit, [](float x) { return arccosv(x); }); }
void sum_acosf(benchmark::State& s) { run(s, unit, [](float x) { return std::acos(x); }); }
void map_acosf(benchmark::State& s) { map(s, unit, [](float x) { return std::acos(x); }); }

BENCHMARK(sum_sinv);
BENCHMARK(sum_sinf);
BENCHMARK(sum_cosv);
BENCHMARK(sum_cosf);
BENCHMARK(sum_tanv);
BENCHMARK(sum_tanf);
BENCHMARK(sum_rsqrtv);
BENCHMARK(sum_inv_sqrtf);
BENCHMARK(sum_arctanv);
BENCHMARK(sum_atanf);
BENCHMARK(sum_arcsinv);
BENCHMARK(sum_asinf);
BENCHMARK(sum_arccosv);
BENCHMARK(sum_acosf);
BENCHMARK(map_sinv);
BENCHMARK(map_sinf);
BENCHMARK(map_cosv);
BENCHMARK(map_cosf);
BENCHMARK(map_tanv);
BENCHMARK(map_tanf);
BENCHMARK(map_rsqrtv);
BENCHMARK(map_inv_sqrtf);
BENCHMARK(map_arctanv);
BENCHMARK(map_atanf);
BENCHMARK(map_arcsinv);
BENCHMARK(map_asinf);
BENCHMARK(map_arccosv);
BENCHMARK(map_acosf);

}  // namespace

BENCHMARK_MAIN();
