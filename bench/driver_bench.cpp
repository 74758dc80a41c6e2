// SPDX-License-Identifier: MIT
// driver_bench: which of the driver's settings this load favours, and
// where.
//
//   build/bench/driver_bench [ROUNDS [PLACE...]]   (default 5 rounds, every place)
//   build/bench/driver_bench --run PLACE FRAMES    one run, for the comparison
//
// Run on an X display (scripts/bench starts a virtual one, 1280 x 1024).
// A setting is one of Mesa's environment variables, read once when the
// driver loads, so every run is a process of its own.  The places:
//   window      a 600 x 600 window (GLX on the X display); window-WxH
//               a window asked for at that size
//   fullscreen  the window full screen (the X screen's size)
//   offscreen   EGL surfaceless, framebuffers of 600 x 600 and larger, up
//               to 16384 x 16384 (the largest llvmpipe draws)
// When no place is named: window, fullscreen, offscreen-600,
// offscreen-3840x2160 and offscreen-16384.
// A run draws the program's frame with its own functions (clear, compute
// pass, 46080 point draws, and the surface's end of a frame: swap and poll
// in a window) on the surface main opens, frame k with the clock standing
// at k / 30 and the shape moved with it as a recording moves it, so that
// every setting draws the same frames; after three of warm-up it times
// FRAMES frames, ending with glFinish, and prints the milliseconds a frame,
// the process's CPU milliseconds a frame (every thread) and a hash of the
// last frame's pixels (a setting that changed them would show).
//
// Each setting is compared with the driver's defaults in pairs, the two
// runs one right after the other, the order turning every round; the
// ratio is taken within the pair, and the median over the rounds given
// with its spread.  The program's allocator set-up is made in every run,
// as the program makes it.
#include "colour.h"
#include "command_line.h"
#include "gyrel.h"
#include "programs.h"
#include "program_clock.h"
#include "shader.h"
#include "surface.h"
#include "tables.h"
#include "timing.h"
#include "vector_lib.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct place {
    const char* name;
    bool full_screen;
    bool offscreen;
    int width, height;  // asked for, as --size asks; 0: the default (600 x 600, or the screen's)
    int frames;         // timed frames a run
    bool by_default;    // compared when no place is named
};

const place places[] = {
    {"window", false, false, 0, 0, 40, true},
    {"window-1920x1080", false, false, 1920, 1080, 30, false},
    {"window-3840x2160", false, false, 3840, 2160, 16, false},
    {"fullscreen", true, false, 0, 0, 30, true},
    {"offscreen-600", false, true, 600, 600, 40, true},
    {"offscreen-1920x1080", false, true, 1920, 1080, 30, false},
    {"offscreen-3840x2160", false, true, 3840, 2160, 16, true},
    {"offscreen-4096", false, true, 4096, 4096, 12, false},
    {"offscreen-16384", false, true, 16384, 16384, 4, true},
};

struct setting {
    const char* label;
    const char* table_label;       // as the docs' table names it
    std::vector<std::string> env;  // NAME=VALUE, beside the defaults'
};

const setting settings[] = {
    {"LP_NUM_THREADS=0 (llvmpipe draws on the calling thread)", "LP_NUM_THREADS=0", {"LP_NUM_THREADS=0"}},
    {"LP_NUM_THREADS=1", "LP_NUM_THREADS=1", {"LP_NUM_THREADS=1"}},
    {"LP_NUM_THREADS=2", "LP_NUM_THREADS=2", {"LP_NUM_THREADS=2"}},
    {"LP_NUM_THREADS=4", "LP_NUM_THREADS=4", {"LP_NUM_THREADS=4"}},
    {"mesa_glthread=true (Mesa's GL thread)", "mesa_glthread=true", {"mesa_glthread=true"}},
    {"MESA_NO_ERROR=1 (no error checking)", "MESA_NO_ERROR=1", {"MESA_NO_ERROR=1"}},
    {"LP_NATIVE_VECTOR_WIDTH=128", "LP_NATIVE_VECTOR_WIDTH=128", {"LP_NATIVE_VECTOR_WIDTH=128"}},
    {"LP_NUM_THREADS=0 and MESA_NO_ERROR=1", "LP_NUM_THREADS=0`, `MESA_NO_ERROR=1",
     {"LP_NUM_THREADS=0", "MESA_NO_ERROR=1"}},
    {"LP_NUM_THREADS=0 and mesa_glthread=true", "LP_NUM_THREADS=0`, `mesa_glthread=true",
     {"LP_NUM_THREADS=0", "mesa_glthread=true"}},
};

// The driver's own settings, which a comparison's default run must not
// inherit from the shell that started the benchmark.
constexpr const char* driver_variables[] = {"LP_NUM_THREADS", "mesa_glthread", "MESA_NO_ERROR", "LP_NATIVE_VECTOR_WIDTH",
                                            "GALLIUM_DRIVER", "GALLIUM_THREAD"};

const place* place_named(const char* name)
{
    for (const place& p : places)
        if (std::strcmp(p.name, name) == 0)
            return &p;
    return nullptr;
}

double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The clock-driven shape at t seconds, as the program's update sets it.
void shape_at(graph* g, double t)
{
    float s = sinv(static_cast<float>(t * 0.5)), c = cosv(static_cast<float>(t * 0.5));
    g->e_r = s * 0.2f;
    g->i_r = c * 0.5f;
    g->d = (s * (-c)) * 0.2f;
}

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes)
{
    std::uint64_t h = 0xcbf29ce484222325u;
    for (std::uint8_t b : bytes)
        h = (h ^ b) * 0x100000001b3u;
    return h;
}

int run_frames(const place& where, int frames)
{
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    options opt;
    opt.full_screen = where.full_screen;
    if (where.width > 0) {
        opt.width = where.width;
        opt.height = where.height;
    }
    if (where.offscreen) {
        // Offscreen is asked for as main asks for it: a kept picture, headless.
        opt.snapshot_path = "unused.png";
        opt.headless = true;
    }
    surface s = open_surface(opt);
    graph g;
    create_graph(&g);
    init_point_vertex_data(&g);
    programs p = build_programs();
    GLuint ssbo = create_points_ssbo(&g);
    int k = 0;
    auto frame = [&] {
        fix_program_time(k / 30.0);
        shape_at(&g, k / 30.0);
        ++k;
        glClearColor(clear_colour.r, clear_colour.g, clear_colour.b, clear_colour.a);
        glClear(GL_COLOR_BUFFER_BIT);
        calculate_points(&g, p.compute, ssbo);
        draw_gyrel_points(&g, p.draw);
    };
    for (int i = 0; i < 3; ++i) {  // warm-up: the first frames compile the driver's code
        frame();
        surface_frame_done(&s);
    }
    glFinish();
    auto t0 = clock_type::now();
    double cpu0 = cpu_seconds();
    for (int i = 0; i < frames; ++i) {
        frame();
        if (i + 1 < frames)
            surface_frame_done(&s);
    }
    glFinish();
    double ms = std::chrono::duration<double, std::milli>(clock_type::now() - t0).count() / frames;
    double cpu_ms = (cpu_seconds() - cpu0) * 1000.0 / frames;
    std::uint64_t hash = fnv1a(read_surface_frame(&s).rgb);
    int w = 0, h = 0;
    surface_size(&s, &w, &h);
    std::printf("%.4f %.4f %016llx %dx%d\n", ms, cpu_ms, (unsigned long long)hash, w, h);
    glDeleteBuffers(1, &ssbo);
    release_graph(&g);
    return 0;
}

struct run_figures {
    double ms = 0, cpu_ms = 0;
    std::string hash, size;
};

// One run of self at where, with env beside the driver's defaults.
run_figures run_child(const std::string& self, const place& where, const std::vector<std::string>& env)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        bool driver = false;
        for (const char* v : driver_variables)
            driver |= std::strncmp(*e, v, std::strlen(v)) == 0 && (*e)[std::strlen(v)] == '=';
        if (!driver)
            environment.emplace_back(*e);
    }
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string frames = std::to_string(where.frames);
    std::vector<std::string> args = {self, "--run", where.name, frames};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Its output and its messages kept apart (Mesa notes every setting
    // given to it on standard error), the messages shown if it fails.
    char out_path[] = "/tmp/gyrel-driver-bench-XXXXXX", err_path[] = "/tmp/gyrel-driver-bench-XXXXXX";
    int out_fd = mkstemp(out_path), err_fd = mkstemp(err_path);
    unlink(out_path);
    unlink(err_path);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    pid_t pid = -1;
    int error = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (error == 0)
        waitpid(pid, &status, 0);
    run_figures r;
    char hash[32] = "", size[32] = "";
    std::FILE* f = fdopen(out_fd, "r");
    std::rewind(f);
    bool read = std::fscanf(f, "%lf %lf %31s %31s", &r.ms, &r.cpu_ms, hash, size) == 4;
    std::fclose(f);
    if (error != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !read) {
        std::fprintf(stderr, "driver_bench: a run at %s failed:\n", where.name);
        char text[4096];
        ssize_t n = pread(err_fd, text, sizeof text, 0);
        if (n > 0)
            std::fwrite(text, 1, std::size_t(n), stderr);
        std::exit(1);
    }
    close(err_fd);
    r.hash = hash;
    r.size = size;
    return r;
}

// What a place's comparison found: each setting's ratio (the median of
// its pairs'), and the defaults' ms a frame (their median over every pair).
struct place_figures {
    const place* where = nullptr;
    std::vector<double> ratio;
    std::vector<bool> same_pixels;
    std::vector<double> defaults_ms;
};

place_figures compare_at(const std::string& self, const place& where, int rounds)
{
    place_figures figures{&where, {}, {}, {}};
    std::printf("\n%s: each setting against the defaults, %d pairs, %d frames a run\n", where.name, rounds,
                where.frames);
    std::printf("  %-58s %9s %9s %8s %15s %8s  %s\n", "", "ms", "defaults", "ratio", "IQR", "CPU", "pixels");
    for (const setting& s : settings) {
        std::vector<double> ms, base_ms, ratio, cpu_ratio;
        bool same_pixels = true;
        std::string size;
        for (int r = 0; r < rounds; ++r) {
            run_figures a, b;
            if (r % 2 == 0) {
                a = run_child(self, where, {});
                b = run_child(self, where, s.env);
            } else {
                b = run_child(self, where, s.env);
                a = run_child(self, where, {});
            }
            base_ms.push_back(a.ms);
            ms.push_back(b.ms);
            ratio.push_back(b.ms / a.ms);
            cpu_ratio.push_back(b.cpu_ms / a.cpu_ms);
            same_pixels &= a.hash == b.hash;
            size = a.size;
        }
        std::printf("  %-58s %9.3f %9.3f %8.3f %7.3f-%-7.3f %8.3f  %s\n", s.label, quantile(ms, 0.5),
                    quantile(base_ms, 0.5), quantile(ratio, 0.5), quantile(ratio, 0.25), quantile(ratio, 0.75),
                    quantile(cpu_ratio, 0.5), same_pixels ? "same" : "DIFFERENT");
        std::fflush(stdout);
        figures.ratio.push_back(quantile(ratio, 0.5));
        figures.same_pixels.push_back(same_pixels);
        figures.defaults_ms.insert(figures.defaults_ms.end(), base_ms.begin(), base_ms.end());
    }
    return figures;
}

// The settings against the places, as docs/performance.md shows them.
void print_table(const std::vector<place_figures>& figures, int rounds)
{
    begin_table("driver-settings");
    std::printf("| setting (%d pairs) |", rounds);
    for (const place_figures& f : figures)
        std::printf(" %s |", f.where->name);
    std::printf("\n|---|");
    for (std::size_t i = 0; i < figures.size(); ++i)
        std::printf("---|");
    std::printf("\n");
    for (std::size_t k = 0; k < std::size(settings); ++k) {
        std::printf("| `%s` |", settings[k].table_label);
        for (const place_figures& f : figures)
            std::printf(" %.3f%s |", f.ratio[k], f.same_pixels[k] ? "" : " (pixels differ)");
        std::printf("\n");
    }
    std::printf("| the defaults' frame, ms |");
    for (const place_figures& f : figures)
        std::printf(" %.1f |", quantile(f.defaults_ms, 0.5));
    std::printf("\n");
    end_table();
}

}  // namespace

int main(int argc, char** argv)
{
    // The shaders are found under the project root.
    if (chdir(GYREL_SOURCE_DIR) != 0) {
        std::perror(GYREL_SOURCE_DIR);
        return 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "--run") == 0) {
        const place* where = place_named(argv[2]);
        return where ? run_frames(*where, std::max(1, std::atoi(argv[3]))) : 2;
    }
    int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (rounds <= 0)
        rounds = 5;
    std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::printf("the driver's settings: ms a frame (medians), the setting's over the defaults' within a pair; "
                "CPU: the process's CPU time a frame, every thread, the same way; %ld cores\n",
                sysconf(_SC_NPROCESSORS_ONLN));
    std::vector<place_figures> figures;
    for (int i = 2; i < argc; ++i) {
        const place* where = place_named(argv[i]);
        if (!where) {
            std::fprintf(stderr, "driver_bench: no place %s\n", argv[i]);
            return 2;
        }
        figures.push_back(compare_at(self, *where, rounds));
    }
    if (argc <= 2)
        for (const place& where : places)
            if (where.by_default)
                figures.push_back(compare_at(self, where, rounds));
    print_table(figures, rounds);
    return 0;
}
