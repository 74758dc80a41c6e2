// SPDX-License-Identifier: MIT
// gyrel --benchmark from outside: short runs in the window and offscreen
// whose JSON is read back by a parser of the test's own (nlohmann's) and
// whose every figure is worked out again here from its samples; the times
// against the run's own length, as the test's clock saw it; standard output
// holding the JSON alone; the mistakes that end a run at once, and a
// window closed before the last frame.  And the two scripts that read the
// results: scripts/bench-compare and scripts/plot-frame-times.  How fast
// the frames are is never asked: only whether the figures are those of the
// samples and the samples those of the run.
#include "e2e_common.h"
#include "temp_files.h"
#include "version.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <numeric>

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Frames drawn before the counted ones, the one that shows the surface
// among them, as the manual says.
constexpr int warm_up_frames = 5;

// The P-th percentile of n times by nearest rank: the ceil(P n / 100)-th
// smallest, from 1.
double nearest_rank(std::vector<double> sorted, int percent)
{
    std::size_t rank = std::size_t(std::ceil(percent / 100.0 * double(sorted.size())));
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

// Every figure of spread (min, mean, p50, p95, p99, max) is that of times;
// the percentiles are samples, written alike to the digit.
::testing::AssertionResult spread_of(const json& spread, std::vector<double> times)
{
    // Means are written to the nanosecond.
    constexpr double mean_tolerance_ms = 0.5e-6 + 1e-9;
    std::sort(times.begin(), times.end());
    double mean = std::accumulate(times.begin(), times.end(), 0.0) / double(times.size());
    std::ostringstream why;
    auto same = [&](const char* key, double expected) {
        if (spread[key].get<double>() != expected)
            why << " " << key << " " << spread[key] << " against " << expected << ";";
    };
    same("min", times.front());
    same("max", times.back());
    same("p50", nearest_rank(times, 50));
    same("p95", nearest_rank(times, 95));
    same("p99", nearest_rank(times, 99));
    if (std::abs(spread["mean"].get<double>() - mean) > mean_tolerance_ms)
        why << " mean " << spread["mean"] << " against " << mean << ";";
    if (why.str().empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << spread << ":" << why.str();
}

// One key of every sample.
std::vector<double> samples_of(const json& result, const char* key)
{
    std::vector<double> v;
    for (const json& s : result["samples"])
        v.push_back(s[key].get<double>());
    return v;
}

std::string last_line(const std::string& text)
{
    std::size_t end = text.empty() ? 0 : text.size() - 1;
    std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1);
}

TEST(e2e_benchmark, a_short_run_gives_the_figures_of_its_samples_in_the_window_and_offscreen)
{
    constexpr int frames = 24;
    struct {
        const char* label;
        std::vector<std::string> args;
        const char* surface;
        const char* size;  // the framebuffer's, as the JSON gives it
    } const cases[] = {
        {"in the window", {}, "window", R"({"width": 600, "height": 600})"},
        {"offscreen, at another size", {"--headless", "--size", "320x240"}, "offscreen", R"({"width": 320, "height": 240})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        temp_dir dir;
        std::string results = (dir.path / "results.json").string();
        std::vector<std::string> args = {"--benchmark", "--frames", std::to_string(frames), "--results", results};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The run's length as this side sees it: from before the process
        // starts to the score, its last line, written once the last frame
        // is timed.
        auto start = std::chrono::steady_clock::now();
        gyrel_process p = start_gyrel({.args = args});
        bool scored = wait_until([&] { return read_file(p.out_path).find("\ngyrel score: ") != std::string::npos; },
                                 window_timeout_s, 0.01);
        double wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        run_result res = wait_gyrel(p, close_timeout_s);
        ASSERT_TRUE(scored) << res.out << res.err;
        ASSERT_TRUE(expect_exit(res, 0, res.out, ""));

        json j = json::parse(read_file(results));
        EXPECT_EQ(j["program"], "gyrel");
        EXPECT_EQ(j["version"], GYREL_VERSION);
        EXPECT_EQ(j["surface"], c.surface);
        EXPECT_EQ(j["size"], json::parse(c.size));
        EXPECT_EQ(j["frames"], frames);
        EXPECT_EQ(j["frame_range"], json::parse(R"({"first": 0, "last": 23})"));
        EXPECT_EQ(j["warm_up_frames"], warm_up_frames);
        EXPECT_EQ(j["rate"], 30);
        EXPECT_EQ(j["at"], 0);
        EXPECT_NE(j["renderer"], "");
        ASSERT_EQ(j["samples"].size(), std::size_t(frames));

        std::vector<double> frame_ms = samples_of(j, "frame_ms"), gpu_ms = samples_of(j, "gpu_ms");
        EXPECT_TRUE(spread_of(j["frame_ms"], frame_ms));
        EXPECT_TRUE(spread_of(j["gpu_ms"], gpu_ms));  // llvmpipe has a timer
        for (double t : gpu_ms)
            EXPECT_GT(t, 0);
        // Rates are written to a thousandth; the slowest 1 % of 24 frames
        // is the slowest one.
        constexpr double fps_tolerance = 0.0005 + 1e-9;
        double total_ms = std::accumulate(frame_ms.begin(), frame_ms.end(), 0.0);
        double mean_fps = 1000.0 * frames / total_ms;
        EXPECT_NEAR(j["fps"]["mean"].get<double>(), mean_fps, fps_tolerance);
        EXPECT_NEAR(j["fps"]["low_1pct"].get<double>(), 1000.0 / *std::max_element(frame_ms.begin(), frame_ms.end()),
                    fps_tolerance);
        EXPECT_EQ(j["score"], std::lround(mean_fps));

        // The times fill the run: no more than it lasted, and most of what
        // followed the first frame, which the warm-up frames share with the
        // counted ones.
        double first_ms = j["first_frame_ms"].get<double>();
        EXPECT_GT(first_ms, 0);
        EXPECT_LE(first_ms + total_ms, wall_ms);
        double after_first_ms = wall_ms - first_ms;
        EXPECT_GE(total_ms, 0.5 * after_first_ms * frames / (frames + warm_up_frames - 1))
            << wall_ms << " ms in all, " << first_ms << " to the first frame";

        // The report: its header, the GPU's row, the score last, as in the JSON.
        EXPECT_NE(res.out.find("    GL_RENDERER:   " + j["renderer"].get<std::string>() + "\n"), std::string::npos)
            << res.out;
        EXPECT_NE(res.out.find("    Surface:       " + std::string(c.surface) + "\n"), std::string::npos) << res.out;
        EXPECT_NE(res.out.find("\n    GPU ms     "), std::string::npos) << res.out;
        EXPECT_EQ(last_line(res.out), "gyrel score: " + std::to_string(j["score"].get<long>()) + "\n");
    }
}

TEST(e2e_benchmark, results_on_standard_output_leave_it_to_the_json_alone)
{
    run_result res = run_to_its_end({.args = {"--benchmark", "--headless", "--frames", "3", "--results", "-"}});
    ASSERT_TRUE(expect_exit(res, 0, res.out, res.err));
    json j = json::parse(res.out);  // nothing else on standard output
    EXPECT_EQ(j["samples"].size(), 3u);
    EXPECT_EQ(last_line(res.err), "gyrel score: " + std::to_string(j["score"].get<long>()) + "\n") << res.err;
}

TEST(e2e_benchmark, mistakes_end_the_run_with_one_line_before_any_frame)
{
    temp_dir dir;
    std::string results = (dir.path / "results.json").string();
    fs::create_directory(dir.path / "taken");
    std::string frames_help = ": not N (the first N frames), A-B (frames A to B) or A- (from frame A on), frames counted from 0\n";
    struct {
        std::vector<std::string> args;
        std::string err;
    } const cases[] = {
        {{"--frames", "0"}, "gyrel: invalid --frames '0'" + frames_help},
        {{"--frames", "-3"}, "gyrel: invalid --frames '-3'" + frames_help},
        {{"--frames", "ten"}, "gyrel: invalid --frames 'ten'" + frames_help},
        {{"--frames", "10-"}, "gyrel: invalid --frames: A- runs to the end of a recording's --duration, which a "
                              "benchmark has not (see gyrel --help)\n"},
        {{"--record", "x.mp4"}, "gyrel: --benchmark cannot be given with --record (see gyrel --help)\n"},
        {{"--snapshot", "x.png"}, "gyrel: --benchmark cannot be given with --snapshot (see gyrel --help)\n"},
        {{"--root"}, "gyrel: --root cannot be given with --benchmark (see gyrel --help)\n"},
        {{"--wallpaper"}, "gyrel: --wallpaper cannot be given with --benchmark (see gyrel --help)\n"},
        {{"--results", (dir.path / "taken").string()},
         "gyrel: cannot save results \"" + (dir.path / "taken").string() + "\": Is a directory\n"},
        {{"--results", (dir.path / "none" / "r.json").string()},
         "gyrel: cannot save results \"" + (dir.path / "none" / "r.json").string() + "\": No such file or directory\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--benchmark"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (c.args.front() != "--results")
            args.insert(args.end(), {"--results", results});
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_TRUE(expect_exit(run_to_its_end({.args = args}), 1, "", c.err));
    }
    EXPECT_EQ(files_below(dir.path), std::set<std::string>{}) << "nothing made";
}

TEST(e2e_benchmark, a_window_closed_before_the_last_frame_leaves_no_results)
{
    temp_dir dir;
    std::string results = (dir.path / "results.json").string();
    running_gyrel r;
    ASSERT_TRUE(start_with_window(r, {.args = {"--benchmark", "--frames", "100000", "--results", results}}));
    // The header is written once the window has shown its first frame.
    ASSERT_TRUE(wait_for_output_line(r.proc));
    run_result res = close_gyrel(r);
    EXPECT_TRUE(expect_exit(res, 1, res.out, "gyrel: benchmark not finished: the window was closed first\n"));
    EXPECT_EQ(res.out.find("gyrel score"), std::string::npos) << res.out;
    EXPECT_EQ(files_below(dir.path), std::set<std::string>{});
}

// --- the scripts that read the results ---------------------------------------

// A result with the figures given, and the rest of the schema.
std::string result_text(const char* surface, double p50, const char* gpu_spread, double fps_mean, long score)
{
    char text[1200];
    std::snprintf(text, sizeof text,
                  R"({"program": "gyrel", "version": "1.1.0", "renderer": "llvmpipe", "gl_version": "4.5",
    "surface": "%s", "size": {"width": 600, "height": 600}, "frames": 2, "frame_range": {"first": 0, "last": 1},
    "warm_up_frames": 5, "rate": 30, "at": 0,
    "frame_ms": {"min": 40.0, "mean": 45.0, "p50": %.6f, "p95": 50.0, "p99": 50.0, "max": 50.0},
    "gpu_ms": %s, "fps": {"mean": %.3f, "low_1pct": 20.0}, "score": %ld, "first_frame_ms": 250.0,
    "samples": [{"frame_ms": 40.0, "gpu_ms": null}, {"frame_ms": 50.0, "gpu_ms": null}]})",
                  surface, p50, gpu_spread, fps_mean, score);
    return text;
}

TEST(e2e_benchmark, bench_compare_shows_each_figure_of_two_runs_with_its_ratio)
{
    temp_dir dir;
    const char* gpu = R"({"min": 30.0, "mean": 35.0, "p50": 32.0, "p95": 40.0, "p99": 40.0, "max": 40.0})";
    std::string a = dir.file("a.json", result_text("window", 40.0, gpu, 22.222, 22));
    std::string b = dir.file("b.json", result_text("offscreen", 50.0, "null", 17.5, 18));
    launch l{.args = {a, b}, .binary = source_dir() + "/scripts/bench-compare"};
    run_result res = run_to_its_end(l);
    ASSERT_TRUE(expect_exit(res, 0, res.out, ""));
    for (const char* line : {
             "the runs were drawn differently (surface): the ratios include that difference\n",
             "\nframe_ms p50     40.000   50.000  1.250\n",  // B over A
             "\nframe_ms max     50.000   50.000  1.000\n",
             "\ngpu_ms p50       32.000      n/a      -\n",  // a figure B has not
             "\nfps mean         22.222   17.500  0.788\n",
             "\nscore                22       18  0.818\n",
         })
        EXPECT_NE(res.out.find(line), std::string::npos) << line << "in:\n" << res.out;

    std::string not_ours = dir.file("other.json", R"({"program": "glmark2"})");
    struct {
        std::vector<std::string> args;
        std::string err;
    } const mistakes[] = {
        {{a, (dir.path / "missing.json").string()},
         "bench-compare: cannot read '" + (dir.path / "missing.json").string() + "': No such file or directory\n"},
        {{a, not_ours}, "bench-compare: '" + not_ours + "' is not a result of gyrel --benchmark\n"},
    };
    for (const auto& m : mistakes) {
        SCOPED_TRACE(::testing::PrintToString(m.args));
        EXPECT_TRUE(expect_exit(run_to_its_end({.args = m.args, .binary = l.binary}), 1, "", m.err));
    }
}

TEST(e2e_benchmark, plot_frame_times_draws_each_sample_of_a_real_run)
{
    temp_dir dir;
    std::string results = (dir.path / "r.json").string(), plot = (dir.path / "plot.svg").string();
    run_result run = run_to_its_end({.args = {"--benchmark", "--headless", "--frames", "7", "--results", results}});
    ASSERT_TRUE(expect_exit(run, 0, run.out, ""));
    run_result res = run_to_its_end({.args = {plot, results}, .binary = source_dir() + "/scripts/plot-frame-times"});
    ASSERT_TRUE(expect_exit(res, 0, "", ""));
    std::string svg = read_file(plot);
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    // Two lines of seven points: the frame times, and the GPU's dashed.
    std::size_t lines = 0;
    for (std::size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1)) {
        std::size_t begin = svg.find("points=\"", at) + 8, end = svg.find('"', begin);
        std::string points = svg.substr(begin, end - begin);
        EXPECT_EQ(std::count(points.begin(), points.end(), ','), 7) << points;
        ++lines;
    }
    EXPECT_EQ(lines, 2u);
    EXPECT_TRUE(expect_exit(run_to_its_end({.args = {"--noout", plot}, .binary = "/usr/bin/xmllint"}), 0, "", ""));
}

}  // namespace
