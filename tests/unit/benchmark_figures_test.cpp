// SPDX-License-Identifier: MIT
// A benchmark's figures from its samples, and the forms it gives them in:
// the nearest-rank percentiles of small sets whose answers are worked out
// by hand from the definition (rank ceil(P n / 100) of the sorted times),
// the rates of sets with slow frames among fast ones, the JSON read back by
// a parser of its own (nlohmann's, strict about JSON and UTF-8), and the
// report's lines as a user reads them.
#include "benchmark_report.h"
#include "frame_statistics.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using times = std::vector<std::int64_t>;
using json = nlohmann::ordered_json;

constexpr std::int64_t ms = 1000000;  // nanoseconds

// n frames of each time in turn: {{99, 10 * ms}, {1, 50 * ms}}.
times frames_of(std::initializer_list<std::pair<int, std::int64_t>> runs)
{
    times t;
    for (auto [n, each] : runs)
        t.insert(t.end(), std::size_t(n), each);
    return t;
}

TEST(frame_statistics, percentiles_are_samples_by_nearest_rank_whatever_the_order)
{
    struct {
        const char* label;
        times samples;
        time_spread expected;
    } const cases[] = {
        // ranks 5, 10, 10: an interpolating method would give 5.5 and 9.55
        {"one to ten, sorted", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {.min_ns = 1, .mean_ns = 5.5, .p50_ns = 5, .p95_ns = 10, .p99_ns = 10, .max_ns = 10}},
        {"one to ten, shuffled", {7, 3, 10, 1, 9, 2, 8, 5, 6, 4},
         {.min_ns = 1, .mean_ns = 5.5, .p50_ns = 5, .p95_ns = 10, .p99_ns = 10, .max_ns = 10}},
        // ranks 10, 19, 20
        {"twenty, descending", {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
         {.min_ns = 1, .mean_ns = 10.5, .p50_ns = 10, .p95_ns = 19, .p99_ns = 20, .max_ns = 20}},
        // ranks 2, 4, 4 of {1, 5, 5, 9}
        {"repeated times", {5, 9, 1, 5}, {.min_ns = 1, .mean_ns = 5, .p50_ns = 5, .p95_ns = 9, .p99_ns = 9, .max_ns = 9}},
        {"one sample is every figure", {42}, {.min_ns = 42, .mean_ns = 42, .p50_ns = 42, .p95_ns = 42, .p99_ns = 42, .max_ns = 42}},
        // 200 times 1..200: ranks 100, 190, 198
        {"two hundred", [] {
             times t;
             for (std::int64_t k = 200; k >= 1; --k)
                 t.push_back(k);
             return t;
         }(),
         {.min_ns = 1, .mean_ns = 100.5, .p50_ns = 100, .p95_ns = 190, .p99_ns = 198, .max_ns = 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        time_spread s = spread_of(c.samples);
        EXPECT_EQ(s.min_ns, c.expected.min_ns);
        EXPECT_DOUBLE_EQ(s.mean_ns, c.expected.mean_ns);
        EXPECT_EQ(s.p50_ns, c.expected.p50_ns);
        EXPECT_EQ(s.p95_ns, c.expected.p95_ns);
        EXPECT_EQ(s.p99_ns, c.expected.p99_ns);
        EXPECT_EQ(s.max_ns, c.expected.max_ns);
    }
    // The 0th percentile is the first rank, not one before it.
    EXPECT_EQ(nearest_rank({3, 4}, 0), 3);
}

TEST(frame_statistics, the_1_percent_low_is_the_rate_of_the_slowest_hundredth)
{
    // A rate is written to a thousandth; these are exact well inside it.
    constexpr double fps_tolerance = 1e-9;
    struct {
        const char* label;
        times frames;
        double mean_fps, low_1pct_fps;
        long score;
    } const cases[] = {
        {"steady: the low is the mean", frames_of({{100, 10 * ms}}), 100, 100, 100},
        // 100 frames in 1.04 s; the slowest one alone is 20 fps
        {"one slow frame in a hundred", frames_of({{50, 10 * ms}, {1, 50 * ms}, {49, 10 * ms}}), 100 / 1.04, 20, 96},
        // the slowest 3 of 300: 100 + 10 + 10 ms
        {"one slow frame in three hundred", frames_of({{299, 10 * ms}, {1, 100 * ms}}), 300 / 3.09, 25, 97},
        // ceil(50 / 100) = 1: the slowest frame alone
        {"fewer than a hundred frames", frames_of({{20, 20 * ms}, {1, 40 * ms}, {29, 20 * ms}}), 50 / 1.02, 25, 49},
        // 101 frames: the slowest 2
        {"a hundred and one", frames_of({{99, 10 * ms}, {1, 30 * ms}, {1, 50 * ms}}), 101 / 1.07, 25, 94},
        // 2.5 fps: a half rounds up
        {"one frame, the score rounded half up", {400 * ms}, 2.5, 2.5, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        frame_rates r = rates_of(c.frames);
        EXPECT_NEAR(r.mean_fps, c.mean_fps, fps_tolerance);
        EXPECT_NEAR(r.low_1pct_fps, c.low_1pct_fps, fps_tolerance);
        EXPECT_EQ(score_of(r), c.score);
    }
}

// Three frames timed on both clocks, and the same without a timer.
benchmark_result three_frames()
{
    benchmark_result r;
    r.version = "1.2.3";
    r.renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    r.gl_version = "4.5 (Core Profile) Mesa 22.3.6";
    r.surface = "offscreen";
    r.width = 640;
    r.height = 480;
    r.frames = 3;
    r.first_frame = 0;
    r.warm_up_frames = 5;
    r.rate = 30;
    r.at = 8.8;
    r.first_frame_ns = 250123456;
    r.frame_ns = {16666667, 20000000, 10000001};
    r.gpu_ns = {12000000, 15500000, 9000000};
    return r;
}

TEST(benchmark_report, the_json_holds_every_figure_of_its_samples_in_its_schema)
{
    benchmark_result r = three_frames();
    std::string text = benchmark_json(r);
    ASSERT_EQ(text.back(), '\n');
    json j = json::parse(text);  // throws, and fails the test, on anything but JSON

    std::vector<std::string> keys;
    for (const auto& [key, value] : j.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"program", "version", "renderer", "gl_version", "surface", "size",
                                              "frames", "frame_range", "warm_up_frames", "rate", "at", "frame_ms",
                                              "gpu_ms", "fps", "score", "first_frame_ms", "samples"}));
    EXPECT_EQ(j["program"], "gyrel");
    EXPECT_EQ(j["version"], "1.2.3");
    EXPECT_EQ(j["renderer"], r.renderer);
    EXPECT_EQ(j["gl_version"], r.gl_version);
    EXPECT_EQ(j["surface"], "offscreen");
    EXPECT_EQ(j["size"], json::parse(R"({"width": 640, "height": 480})"));
    EXPECT_EQ(j["frames"], 3);
    EXPECT_EQ(j["frame_range"], json::parse(R"({"first": 0, "last": 2})"));
    EXPECT_EQ(j["warm_up_frames"], 5);
    EXPECT_EQ(j["rate"], 30);
    EXPECT_EQ(j["at"], 8.8);
    EXPECT_EQ(j["score"], 64);  // 3 frames in 46.666668 ms: 64.286 fps
    EXPECT_NEAR(j["fps"]["mean"].get<double>(), 3e3 / 46.666668, 0.0005);
    EXPECT_NEAR(j["fps"]["low_1pct"].get<double>(), 50.0, 0.0005);  // the slowest of three, 20 ms
    // Nanoseconds written to the digit, in the text itself.
    EXPECT_NE(text.find("\"frame_ms\": 16.666667, \"gpu_ms\": 12.000000"), std::string::npos) << text;
    EXPECT_NE(text.find("\"first_frame_ms\": 250.123456"), std::string::npos) << text;

    ASSERT_EQ(j["samples"].size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(j["samples"][k]["frame_ms"].get<double>(), double(r.frame_ns[k]) / 1e6) << k;
        EXPECT_EQ(j["samples"][k]["gpu_ms"].get<double>(), double(r.gpu_ns[k]) / 1e6) << k;
    }
    // Sorted: 10.000001, 16.666667, 20; ranks 2, 3, 3.
    EXPECT_EQ(j["frame_ms"], json::parse(R"({"min": 10.000001, "mean": 15.555556, "p50": 16.666667,
                                              "p95": 20.0, "p99": 20.0, "max": 20.0})"));
    EXPECT_EQ(j["gpu_ms"], json::parse(R"({"min": 9.0, "mean": 12.166667, "p50": 12.0,
                                            "p95": 15.5, "p99": 15.5, "max": 15.5})"));
}

TEST(benchmark_report, no_timer_is_null_not_zero_and_strings_stay_json)
{
    benchmark_result r = three_frames();
    r.gpu_ns.clear();
    // a quote, a backslash, a newline, a control byte, UTF-8, and a byte that is none
    r.renderer = "a\"b\\c\nd\x01" "\xC3\xA9" "\xFF";
    r.first_frame = 40;
    json j = json::parse(benchmark_json(r));
    EXPECT_TRUE(j["gpu_ms"].is_null());
    for (const json& s : j["samples"]) {
        EXPECT_TRUE(s["gpu_ms"].is_null()) << s;
        EXPECT_TRUE(s["frame_ms"].is_number()) << s;
    }
    EXPECT_EQ(j["renderer"], "a\"b\\c\nd\x01" "\xC3\xA9" "\xEF\xBF\xBD");
    EXPECT_EQ(j["frame_range"], json::parse(R"({"first": 40, "last": 42})"));
}

TEST(benchmark_report, reads_as_a_gl_benchmark_with_the_score_last)
{
    benchmark_result r = three_frames();
    std::string header = benchmark_header(r);
    EXPECT_EQ(header,
              "=======================================================================\n"
              "    gyrel 1.2.3 benchmark\n"
              "=======================================================================\n"
              "    GL_RENDERER:   llvmpipe (LLVM 15.0.6, 256 bits)\n"
              "    GL_VERSION:    4.5 (Core Profile) Mesa 22.3.6\n"
              "    Surface:       offscreen\n"
              "    Size:          640x480\n"
              "    Frames:        3 (0 to 2), after 5 warm-up frames that are not counted\n"
              "    Rate:          30 fps from 8.8 s: frame k at 8.8 + k / 30 s\n"
              "=======================================================================\n");
    EXPECT_EQ(benchmark_figures(r),
              "                       min      mean       p50       p95       p99       max\n"
              "    Frame ms        10.000    15.556    16.667    20.000    20.000    20.000\n"
              "    GPU ms           9.000    12.167    12.000    15.500    15.500    15.500\n"
              "    FPS:           mean 64.29, 1% low 50.00\n"
              "    First frame:   250.123 ms\n"
              "=======================================================================\n"
              "gyrel score: 64\n");
    r.gpu_ns.clear();
    std::string figures = benchmark_figures(r);
    EXPECT_NE(figures.find("\n    GPU ms          not available"), std::string::npos) << figures;
    // A renderer's name cannot break the header's lines.
    r.renderer = "two\nlines";
    EXPECT_NE(benchmark_header(r).find("GL_RENDERER:   two\\nlines\n"), std::string::npos);
}

}  // namespace
