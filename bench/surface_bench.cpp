// SPDX-License-Identifier: MIT
// surface_bench: what drawing offscreen costs against drawing in a window,
// and what a large picture kept offscreen costs.
//
//   build/bench/surface_bench [FRAMES [RUNS]]   (default 300 frames, 5 runs)
//   build/bench/surface_bench --run window|offscreen FRAMES
//                                              one run, for the comparison
//
// Run on an X display (scripts/bench starts a virtual one).  Reports:
//  - the program's frame (clear, compute pass, 46080 point draws, and what
//    ends a frame on the surface: a swap and an event poll in a 600 x 600
//    window, nothing offscreen) over FRAMES frames after two of warm-up,
//    ending with glFinish, so that no frame is counted before the driver
//    has drawn it.  Each run is a process of its own, with the surface
//    main opens; the runs alternate, offscreen first, so that both see
//    the same machine.  Medians of the runs' ms per frame, and their ratio;
//  - the real program keeping a 4000 x 4000 picture offscreen
//    (--headless --snapshot x.png --size 4000x4000 --at 8.8): the time from
//    its start to its end, and its peak resident memory (VmHWM, as the
//    kernel reports it for the child at its end), beside a 600 x 600 one
//    offscreen and in a window.  Medians over RUNS runs.
#include "child_process.h"
#include "command_line.h"
#include "gyrel.h"
#include "programs.h"
#include "shader.h"
#include "surface.h"
#include "tables.h"
#include "timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

double seconds_since(clock_type::time_point t0)
{
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// One run: FRAMES of the program's frames on the surface main would open
// for these options, in ms per frame, printed as the run's one line.
int run_frames(bool offscreen, int frames)
{
    options opt;
    // Offscreen is asked for as main asks for it: a kept picture, headless.
    if (offscreen) {
        opt.snapshot_path = "unused.png";
        opt.headless = true;
    }
    surface s = open_surface(opt);
    graph g;
    create_graph(&g);
    init_point_vertex_data(&g);
    programs p = build_programs();
    GLuint draw_program = p.draw, compute_program = p.compute;
    GLuint ssbo = create_points_ssbo(&g);
    auto frame = [&] {
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        calculate_points(&g, compute_program, ssbo);
        draw_gyrel_points(&g, draw_program);
        surface_frame_done(&s);
    };
    for (int i = 0; i < 2; ++i)  // warm-up: the first frames compile the driver's code
        frame();
    glFinish();
    auto t0 = clock_type::now();
    for (int i = 0; i < frames; ++i)
        frame();
    glFinish();
    std::printf("%.3f\n", seconds_since(t0) * 1000.0 / frames);
    glDeleteBuffers(1, &ssbo);
    release_graph(&g);
    return 0;
}

struct child_run {
    bool ok = false;
    std::string out;
    double seconds = 0;
    double peak_mib = 0;  // VmHWM at its end
};

// Runs argv to its end, its standard output kept; its time and its peak
// resident memory as wait4 reports them (ru_maxrss: the VmHWM it had).
child_run run_child(const std::vector<std::string>& args)
{
    child_run r;
    std::string out_path = (std::filesystem::temp_directory_path() / ("surface_bench." + std::to_string(getpid()))).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto t0 = clock_type::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        return r;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.seconds = seconds_since(t0);
    r.peak_mib = double(usage.ru_maxrss) / 1024.0;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (std::FILE* f = std::fopen(out_path.c_str(), "r")) {
        char line[64] = "";
        if (std::fgets(line, sizeof line, f))
            r.out = line;
        std::fclose(f);
    }
    std::remove(out_path.c_str());
    return r;
}

void compare_surfaces(const char* self, int frames, int runs)
{
    std::vector<double> ms[2];  // [offscreen]
    for (int i = 0; i < runs; ++i)
        for (bool offscreen : {true, false}) {
            child_run r = run_child({self, "--run", offscreen ? "offscreen" : "window", std::to_string(frames)});
            if (!r.ok) {
                std::fprintf(stderr, "surface_bench: a run %s failed\n", offscreen ? "offscreen" : "in a window");
                std::exit(1);
            }
            ms[offscreen].push_back(std::atof(r.out.c_str()));
        }
    std::printf("%d frames a run, %d runs each, alternating (ms per frame):\n", frames, runs);
    runs_table("surface",
               {{"offscreen (EGL, framebuffer object of 600 × 600)", ms[1]}, {"600 × 600 window (GLX on Xvfb)", ms[0]}},
               "offscreen ÷ window", median(ms[1]) / median(ms[0]));
}

void keep_pictures(int runs)
{
    std::string dir = std::filesystem::temp_directory_path() / ("surface_bench.d" + std::to_string(getpid()));
    std::filesystem::create_directory(dir);
    struct {
        const char* label;
        const char* options;  // as the table shows them
        std::vector<std::string> args;
    } const cases[] = {
        {"600 × 600 in a window", "--snapshot x.png", {"--snapshot", dir + "/w.png", "--at", "8.8"}},
        {"600 × 600", "--headless --snapshot x.png", {"--headless", "--snapshot", dir + "/o.png", "--at", "8.8"}},
        {"4000 × 4000", "--headless --snapshot x.png --size 4000x4000",
         {"--headless", "--snapshot", dir + "/big.png", "--size", "4000x4000", "--at", "8.8"}},
    };
    std::printf("the program keeping a picture (PNG of the clock at 8.8 s), medians over %d runs:\n", runs);
    std::vector<std::string> rows;
    for (const auto& c : cases) {
        std::vector<double> seconds, peak;
        for (int i = 0; i < runs; ++i) {
            std::vector<std::string> args = {gyrel_binary()};
            args.insert(args.end(), c.args.begin(), c.args.end());
            child_run r = run_child(args);
            if (!r.ok) {
                std::fprintf(stderr, "surface_bench: the snapshot %s failed\n", c.label);
                std::exit(1);
            }
            seconds.push_back(r.seconds);
            peak.push_back(r.peak_mib);
        }
        char row[256];
        std::snprintf(row, sizeof row, "| `%s`, %s | %.3f s | %.1f MiB |\n", c.options, c.label, median(seconds),
                      median(peak));
        rows.push_back(row);
    }
    begin_table("surface-pictures");
    std::printf("| | time | VmHWM |\n|---|---|---|\n");
    for (const std::string& row : rows)
        std::printf("%s", row.c_str());
    end_table();
    std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv)
{
    // The shaders, and the built program, run from the project root.
    if (chdir(GYREL_SOURCE_DIR) != 0) {
        std::perror(GYREL_SOURCE_DIR);
        return 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "--run") == 0)
        return run_frames(std::strcmp(argv[2], "offscreen") == 0, std::atoi(argv[3]));
    int frames = argc > 1 ? std::atoi(argv[1]) : 300;
    int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::string self = std::filesystem::canonical("/proc/self/exe").string();
    compare_surfaces(self.c_str(), frames, runs);
    keep_pictures(runs);
    return 0;
}
