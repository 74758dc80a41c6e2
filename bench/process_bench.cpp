// SPDX-License-Identifier: MIT
// process_bench: the program's frame as a whole process, against the floor
// and against itself without its allocator set-up.
//
//   build/bench/process_bench [ROUNDS [NAME=VALUE...]]
//   build/bench/process_bench --tunables [ROUNDS]
//
// ROUNDS defaults to 16; each NAME=VALUE goes into the environment of
// every run (LP_NUM_THREADS=0: llvmpipe draws on the calling thread).
// With --tunables (ROUNDS defaulting to 3) it runs only the program
// without its set-up, under each of a list of glibc's malloc tunables in
// turn (GLIBC_TUNABLES: what each threshold does on its own), and gives
// the faults, brk calls and peak of each.
//
// Run on an X display (scripts/bench starts a virtual one).  Each round
// runs four processes one after the other, each timed from inside by
// frame_clock (an LD_PRELOAD library that allocates nothing):
//  - floor:    frame_floor, the program's GL calls and parameter update as
//              one flat loop in a process of its own, glibc's allocator as
//              it comes;
//  - program:  build/gyrel, as users run it;
//  - no set-up: build/gyrel with its mallopt calls answered and dropped by
//              frame_clock, the same binary otherwise (its driver settings
//              kept);
//  - floor, same settings: frame_floor given the driver settings the
//              program chooses in a window, in its environment.
// The order turns every round, so that each sees the machine as the
// others do.  Of each run's swaps the first warm_up_frames are left out;
// of the rest it takes the median frame (swap to swap), the CPU time a
// frame of the thread that makes the GL calls (less sensitive to a busy
// machine than the frame, which also waits for llvmpipe's threads), the
// minor page faults and brk calls a frame (all threads), and the peak
// resident size.  The ratios are taken within a round and given as the median over
// the rounds with their interquartile range.
#include "child_process.h"
#include "tables.h"
#include "timing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int warm_up_frames = 20;
constexpr int measured_frames = 60;

struct run_figures {
    double frame_ms = 0;
    double thread_cpu_ms = 0;  // a frame, on the GL thread
    double faults_per_frame = 0;
    double brk_per_frame = -1;  // -1: no brk counter here
    double peak_mib = 0;
};

bool read_figures(const std::string& path, run_figures* r)
{
    std::ifstream in(path);
    std::string word;
    long peak_kib = 0;
    if (!(in >> word >> peak_kib) || word != "peak_kib")
        return false;
    struct stamp {
        long long ns, thread_cpu_ns, minflt, brk;
    };
    std::vector<stamp> stamps;
    stamp s{};
    while (in >> word >> s.ns >> s.thread_cpu_ns >> s.minflt >> s.brk)
        stamps.push_back(s);
    if (stamps.size() < std::size_t(warm_up_frames + 2))
        return false;
    stamps.erase(stamps.begin(), stamps.begin() + warm_up_frames);
    std::vector<double> frame_ms;
    for (std::size_t i = 1; i < stamps.size(); ++i)
        frame_ms.push_back(double(stamps[i].ns - stamps[i - 1].ns) / 1e6);
    double n = double(stamps.size() - 1);
    r->frame_ms = median(frame_ms);
    r->thread_cpu_ms = double(stamps.back().thread_cpu_ns - stamps.front().thread_cpu_ns) / 1e6 / n;
    r->faults_per_frame = double(stamps.back().minflt - stamps.front().minflt) / n;
    if (stamps.front().brk >= 0)
        r->brk_per_frame = double(stamps.back().brk - stamps.front().brk) / n;
    r->peak_mib = double(peak_kib) / 1024.0;
    return true;
}

struct variant {
    const char* name;
    std::string binary;
    std::vector<std::string> env;
    std::vector<run_figures> runs;
};

run_figures run_once(const variant& v, const std::vector<std::string>& common_env)
{
    char tmpl[] = "/tmp/gyrel-bench-XXXXXX";
    close(mkstemp(tmpl));
    std::string out = tmpl;
    std::vector<std::string> env = {"LD_PRELOAD=" GYREL_FRAME_CLOCK, "GYREL_BENCH_OUT=" + out,
                                    "GYREL_BENCH_FRAMES=" + std::to_string(warm_up_frames + measured_frames)};
    env.insert(env.end(), common_env.begin(), common_env.end());
    env.insert(env.end(), v.env.begin(), v.env.end());
    gyrel_process p = start_gyrel(launch{.env = env, .binary = v.binary});
    run_result result = wait_gyrel(p, 120);
    run_figures r;
    if (!result.exited || result.status != 0 || !read_figures(out, &r)) {
        std::fprintf(stderr, "process_bench: the %s run failed:\n%s", v.name, result.err.c_str());
        std::exit(1);
    }
    unlink(out.c_str());
    return r;
}

void print_spread(const char* label, const std::vector<double>& v)
{
    std::printf("| %s | **%.3f** | %.3f–%.3f |\n", label, median(v), quantile(v, 0.25), quantile(v, 0.75));
}

struct medians {
    double frame_ms, thread_cpu_ms, faults, brks, peak_mib;
};

medians medians_of(const std::vector<run_figures>& runs)
{
    std::vector<double> ms, cpu, faults, brks, peak;
    for (const run_figures& r : runs)
        ms.push_back(r.frame_ms), cpu.push_back(r.thread_cpu_ms), faults.push_back(r.faults_per_frame),
            brks.push_back(r.brk_per_frame), peak.push_back(r.peak_mib);
    return {median(ms), median(cpu), median(faults), median(brks), median(peak)};
}

std::string brk_text(double brks)
{
    char text[32] = "n/a";
    if (brks >= 0)
        std::snprintf(text, sizeof text, "%.2f", brks);
    return text;
}

// What each of glibc's thresholds does on its own, in the program without
// its own set-up.
int tunables_figures(int rounds)
{
    const struct {
        const char* label;
        const char* tunables;  // "": none
    } settings[] = {
        {"none (the default: 128 KiB, raised by frees of large blocks)", ""},
        {"trim 1 MiB", "glibc.malloc.trim_threshold=1048576"},
        {"trim 4 MiB", "glibc.malloc.trim_threshold=4194304"},
        {"trim 8 MiB", "glibc.malloc.trim_threshold=8388608"},
        {"trim 16 MiB", "glibc.malloc.trim_threshold=16777216"},
        {"trim 64 MiB", "glibc.malloc.trim_threshold=67108864"},
        {"trim 64 MiB, mmap 1 MiB", "glibc.malloc.trim_threshold=67108864:glibc.malloc.mmap_threshold=1048576"},
        {"trim 64 MiB, mmap 4 MiB", "glibc.malloc.trim_threshold=67108864:glibc.malloc.mmap_threshold=4194304"},
        {"trim 64 MiB, mmap 32 MiB", "glibc.malloc.trim_threshold=67108864:glibc.malloc.mmap_threshold=33554432"},
    };
    std::vector<std::vector<run_figures>> runs(std::size(settings));
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < std::size(settings); ++i) {
            variant v{"no set-up", gyrel_binary(), {"GYREL_BENCH_NO_MALLOPT=1"}, {}};
            if (*settings[i].tunables)
                v.env.push_back(std::string("GLIBC_TUNABLES=") + settings[i].tunables);
            runs[i].push_back(run_once(v, {}));
        }
    std::printf("the program without its set-up under glibc's tunables: %d rounds, medians\n", rounds);
    begin_table("process-tunables");
    std::printf("| glibc tunables | faults a frame | `brk` a frame | peak MiB |\n|---|---|---|---|\n");
    for (std::size_t i = 0; i < std::size(settings); ++i) {
        medians m = medians_of(runs[i]);
        std::printf("| %s | %.1f | %s | %.1f |\n", settings[i].label, m.faults, brk_text(m.brks).c_str(), m.peak_mib);
    }
    end_table();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string(argv[1]) == "--tunables")
        return tunables_figures(argc >= 3 && std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 3);
    int rounds = argc >= 2 ? std::atoi(argv[1]) : 16;
    if (rounds <= 0)
        rounds = 16;
    std::vector<std::string> common_env(argv + std::min(argc, 2), argv + argc);
    // The driver's settings the program chooses in a window, given to the
    // floor too (the program keeps them, as it keeps any the user gives).
    const std::vector<std::string> programs_settings = {"MESA_NO_ERROR=1", "LP_NUM_THREADS=0"};
    std::vector<variant> variants = {{"floor", GYREL_FRAME_FLOOR, {}, {}},
                                     {"program", gyrel_binary(), {}, {}},
                                     {"no set-up", gyrel_binary(), {"GYREL_BENCH_NO_MALLOPT=1"}, {}},
                                     {"floor, same settings", GYREL_FRAME_FLOOR, programs_settings, {}}};
    for (int round = 0; round < rounds; ++round)
        for (std::size_t k = 0; k < variants.size(); ++k) {
            variant& v = variants[(k + std::size_t(round)) % variants.size()];
            v.runs.push_back(run_once(v, common_env));
        }

    std::printf("the program as a process: %d rounds of four runs, %d frames each after %d of warm-up", rounds,
                measured_frames, warm_up_frames);
    for (const std::string& e : common_env)
        std::printf(", %s", e.c_str());
    std::printf("\nmedians over the rounds\n");
    const char* labels[] = {"floor (the driver's defaults, as a user runs it)",
                            "program (its heap set-up and its driver settings)", "program without its heap set-up",
                            "floor with `MESA_NO_ERROR=1 LP_NUM_THREADS=0`"};
    begin_table(common_env.empty() ? "process" : "process-with-environment");
    std::printf("| | frame ms | GL thread's CPU ms | minor faults a frame | `brk` a frame | peak MiB |\n"
                "|---|---|---|---|---|---|\n");
    for (std::size_t i = 0; i < variants.size(); ++i) {
        medians m = medians_of(variants[i].runs);
        std::printf("| %s | %.3f | %.3f | %.1f | %s | %.1f |\n", labels[i], m.frame_ms, m.thread_cpu_ms, m.faults,
                    brk_text(m.brks).c_str(), m.peak_mib);
    }
    end_table();
    // The program's figures over another run's, within each round.
    auto ratios = [&](std::size_t other, double run_figures::*field) {
        std::vector<double> v;
        for (std::size_t i = 0; i < std::size_t(rounds); ++i)
            v.push_back(variants[1].runs[i].*field / (variants[other].runs[i].*field));
        return v;
    };
    begin_table(common_env.empty() ? "process-ratios" : "process-ratios-with-environment");
    std::printf("| the program's figure over the other run's in the same round (%d rounds) | median | IQR |\n"
                "|---|---|---|\n", rounds);
    print_spread("frame ÷ floor's (target ≤ 0.80)", ratios(0, &run_figures::frame_ms));
    print_spread("frame ÷ floor's with the same settings (target ≤ 0.92)", ratios(3, &run_figures::frame_ms));
    print_spread("frame ÷ without heap set-up's", ratios(2, &run_figures::frame_ms));
    print_spread("GL thread's CPU ÷ floor's", ratios(0, &run_figures::thread_cpu_ms));
    print_spread("GL thread's CPU ÷ floor's with the same settings", ratios(3, &run_figures::thread_cpu_ms));
    print_spread("GL thread's CPU ÷ without heap set-up's", ratios(2, &run_figures::thread_cpu_ms));
    print_spread("minor faults a frame ÷ without heap set-up's", ratios(2, &run_figures::faults_per_frame));
    end_table();
    return 0;
}
