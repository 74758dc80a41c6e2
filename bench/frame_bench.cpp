// SPDX-License-Identifier: MIT
// frame_bench: where a frame's time goes, on the real driver.
//
//   build/bench/frame_bench [FRAMES]        (default 120)
//   build/bench/frame_bench --profile N     N frames of the program's passes
//                                           alone, for a profiler
//   build/bench/frame_bench --recording [ROUNDS]   (default 3)
//
// Run on an X display (scripts/bench starts a virtual one).  Reports, as
// medians over FRAMES frames in a hidden 600 x 600 window:
//  - the compute pass (uniforms, dispatch, barrier, map and copy back), the
//    draw pass (46080 one-point draw calls) and the whole frame (clear,
//    both passes, swap, poll), each through the program's own functions;
//  - the floor: the identical sequence of GL calls written out as one flat
//    loop with nothing around it, measured in the same run, frame for frame
//    alternating with ours, and the ratio of our frame to it;
//  - the two passes at other point counts;
//  - what the extras cost: a frame kept as a PNG or an SVG (read back,
//    encoded, written beside its name and renamed), and --fps's reading of
//    the clock once a frame;
//  - the real program's start-up: process start to its first frame of the
//    curve swapped (the first swap after the first compute dispatch), and
//    to the window's creation (GLFW's own clear and swap, the first swap
//    of all); and its peak resident memory after 100 frames.
// With --recording instead: 300 frames (10 s at 30 fps) drawn as a
// recording draws them, without recording, recorded to an MP4 and recorded
// to an APNG through the program's own record module and ffmpeg, the
// three in turn for ROUNDS rounds; the medians of each, frames a second,
// the ratio of each recording to the plain frames, and the files' sizes.
#include "child_process.h"
#include "colour.h"
#include "gl_context.h"
#include "gyrel.h"
#include "picture.h"
#include "programs.h"
#include "program_clock.h"
#include "recipe.h"
#include "kept_frames.h"
#include "record.h"
#include "surface.h"
#include "shader.h"
#include "timing.h"
#include "vector_lib.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A curve state of n points, set up as the program sets up its own.
graph make_graph(std::uint32_t n)
{
    graph g{};
    create_graph(&g);
    if (n != g.n_points) {
        release_graph(&g);
        g.n_points = n;
        g.points = static_cast<point*>(std::malloc(std::size_t{n} * sizeof(point)));
        if (!g.points)
            std::abort();
    }
    init_point_vertex_data(&g);
    return g;
}

// The program's frame, minus the parameter update (a few scalar sines).
void our_frame(GLFWwindow* w, graph* g, const programs& p, GLuint ssbo, double* compute_ms, double* draw_ms)
{
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    auto t0 = clock_type::now();
    calculate_points(g, p.compute, ssbo);
    *compute_ms = ms_since(t0);
    t0 = clock_type::now();
    draw_gyrel_points(g, p.draw);
    *draw_ms = ms_since(t0);
    glfwSwapBuffers(w);
    glfwPollEvents();
}

// The floor: the same GL calls, in the same order with the same arguments,
// as one flat loop with nothing around them.
void floor_frame(GLFWwindow* w, graph* g, const programs& p, GLuint ssbo)
{
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    GLuint cp = p.compute;
    glUseProgram(cp);
    glUniform1f(glGetUniformLocation(cp, "big_r"), g->e_r);
    glUniform1f(glGetUniformLocation(cp, "small_r"), g->i_r);
    glUniform1f(glGetUniformLocation(cp, "d"), g->d);
    glUniform1i(glGetUniformLocation(cp, "type"), g->type);
    glUniform1f(glGetUniformLocation(cp, "time"), float(glfwGetTime()));
    glUniform1f(glGetUniformLocation(cp, "rotation_multiplier"), g->rotation_multiplier);
    glUniform1f(glGetUniformLocation(cp, "angle_offset"), g->angle_offset);
    glDispatchCompute(g->n_points / 360, 1, 1);
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, ssbo);
    auto* mapped = static_cast<const point*>(glMapBuffer(GL_SHADER_STORAGE_BUFFER, GL_READ_ONLY));
    for (std::uint32_t i = 0; i < g->n_points; ++i) {
        g->points[i].position.x = mapped[i].position.x;
        g->points[i].position.y = mapped[i].position.y;
    }
    glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    glUseProgram(0);
    GLuint dp = p.draw;
    glUseProgram(dp);
    for (std::uint32_t i = 0; i < g->n_points; ++i) {
        glUniform2fv(glGetUniformLocation(dp, "position"), 1, g->points[i].position.raw);
        glBindVertexArray(g->points[i].vao);
        glDrawArrays(GL_POINTS, 0, 1);
        glBindVertexArray(0);
    }
    glUseProgram(0);
    glfwSwapBuffers(w);
    glfwPollEvents();
}

void frame_figures(GLFWwindow* w, const programs& p, int frames)
{
    graph g = make_graph(46080);
    GLuint ssbo = create_points_ssbo(&g);
    std::vector<double> compute, draw, ours, floor;
    for (int i = 0; i < 5; ++i) {  // warm-up: shader JIT, first mappings
        double c, d;
        our_frame(w, &g, p, ssbo, &c, &d);
        floor_frame(w, &g, p, ssbo);
    }
    for (int i = 0; i < frames; ++i) {
        double c, d;
        auto t0 = clock_type::now();
        our_frame(w, &g, p, ssbo, &c, &d);
        ours.push_back(ms_since(t0));
        compute.push_back(c);
        draw.push_back(d);
        t0 = clock_type::now();
        floor_frame(w, &g, p, ssbo);
        floor.push_back(ms_since(t0));
    }
    std::printf("frame at 46080 points, medians over %d frames (ms)\n", frames);
    std::printf("  compute pass   %8.3f\n", median(compute));
    std::printf("  draw pass      %8.3f\n", median(draw));
    std::printf("  whole frame    %8.3f\n", median(ours));
    std::printf("  floor          %8.3f\n", median(floor));
    std::printf("  frame / floor  %8.3f\n", median(ours) / median(floor));
    glDeleteBuffers(1, &ssbo);
    release_graph(&g);
}

void scaling_figures(GLFWwindow* w, const programs& p, int frames)
{
    std::printf("\npasses by point count, medians over %d frames (ms)\n", frames);
    std::printf("  %8s %10s %10s %12s\n", "points", "compute", "draw", "draw/point");
    for (std::uint32_t n : {11520u, 23040u, 46080u, 92160u}) {
        graph g = make_graph(n);
        GLuint ssbo = create_points_ssbo(&g);
        std::vector<double> compute, draw;
        for (int i = 0; i < frames + 3; ++i) {
            double c, d;
            our_frame(w, &g, p, ssbo, &c, &d);
            if (i >= 3)
                compute.push_back(c), draw.push_back(d);
        }
        std::printf("  %8u %10.3f %10.3f %10.1f ns\n", n, median(compute), median(draw), median(draw) * 1e6 / n);
        glDeleteBuffers(1, &ssbo);
        release_graph(&g);
    }
}

// A frame drawn, then kept as the extras keep it, before its swap: the
// costs beside a frame's own.
void keeping_figures(GLFWwindow* w, const programs& p, int frames)
{
    graph g = make_graph(46080);
    GLuint ssbo = create_points_ssbo(&g);
    char dir_template[] = "/tmp/gyrel-bench-XXXXXX";
    std::string dir = mkdtemp(dir_template);
    std::vector<double> read_ms, png_ms, svg_ms;
    for (int i = 0; i < frames + 2; ++i) {
        glClearColor(clear_colour.r, clear_colour.g, clear_colour.b, clear_colour.a);
        glClear(GL_COLOR_BUFFER_BIT);
        calculate_points(&g, p.compute, ssbo);
        draw_gyrel_points(&g, p.draw);
        auto t0 = clock_type::now();
        int width = 0, height = 0;
        glfwGetFramebufferSize(w, &width, &height);
        frame_pixels frame = read_frame(width, height);
        double read = ms_since(t0);
        snapshot png = prepare_snapshot((dir + "/frame.png").c_str(), 0);
        t0 = clock_type::now();
        save_snapshot(&png, read_frame(width, height), &g,
                      notes_for(frame_origin{}, options{}, width, height, file_format::png));
        double png_time = ms_since(t0);
        snapshot svg = prepare_snapshot((dir + "/frame.svg").c_str(), 0);
        t0 = clock_type::now();
        save_snapshot(&svg, read_frame(width, height), &g,
                      notes_for(frame_origin{}, options{}, width, height, file_format::svg));
        double svg_time = ms_since(t0);
        if (i >= 2)  // warm-up: the first reads and files
            read_ms.push_back(read), png_ms.push_back(png_time), svg_ms.push_back(svg_time);
        glfwSwapBuffers(w);
        glfwPollEvents();
    }
    constexpr int clock_reads = 1000000;
    auto t0 = clock_type::now();
    double sum = 0;
    for (int i = 0; i < clock_reads; ++i)
        sum += glfwGetTime();
    double clock_ns = ms_since(t0) * 1e6 / clock_reads;
    std::printf("\nthe extras, medians over %d frames at 46080 points (ms)\n", frames);
    std::printf("  frame read back          %8.3f\n", median(read_ms));
    std::printf("  snapshot to PNG          %8.3f  (read back, encoded, written, renamed)\n", median(png_ms));
    std::printf("  snapshot to SVG          %8.3f\n", median(svg_ms));
    std::printf("  --fps, a clock reading   %8.1f ns a frame (checksum %g)\n", clock_ns, sum > 0 ? 1.0 : 0.0);
    std::filesystem::remove_all(dir);
    glDeleteBuffers(1, &ssbo);
    release_graph(&g);
}

// The clock-driven shape at t seconds, moved as the program moves it (its
// radii and pen distance follow sines of the clock), so that every frame
// an encoder sees is new.
void shape_at(graph* g, double t)
{
    float s = sinv(static_cast<float>(t * 0.5)), c = cosv(static_cast<float>(t * 0.5));
    g->e_r = s * 0.2f;
    g->i_r = c * 0.5f;
    g->d = (s * (-c)) * 0.2f;
}

// Seconds for the frames of a recording, at 30 fps: frame k drawn with the
// clock standing at k / 30, and kept through the program's own seam of
// kept frames (read back, handed to ffmpeg) before its swap when a file is
// named, the file finished after the last.
double recorded_seconds(GLFWwindow* w, const programs& p, int frames, const char* file)
{
    graph g = make_graph(46080);
    GLuint ssbo = create_points_ssbo(&g);
    surface s;
    s.window = w;
    options opt;
    opt.record_path = file;
    opt.duration = frames / 30.0;
    opt.rate = 30;
    kept_frames kept;
    if (file)
        kept = prepare_kept_frames(opt);
    frame_origin origin;
    auto t0 = clock_type::now();
    for (int k = 0; k < frames; ++k) {
        fix_program_time(k / 30.0);
        shape_at(&g, k / 30.0);
        glClearColor(clear_colour.r, clear_colour.g, clear_colour.b, clear_colour.a);
        glClear(GL_COLOR_BUFFER_BIT);
        calculate_points(&g, p.compute, ssbo);
        draw_gyrel_points(&g, p.draw);
        if (file)
            keep_frame(&kept, &s, &g, origin, opt);
        glfwSwapBuffers(w);
        glfwPollEvents();
    }
    if (file)
        finish_kept_frames(&kept);
    double seconds = ms_since(t0) / 1000.0;
    glDeleteBuffers(1, &ssbo);
    release_graph(&g);
    return seconds;
}

void recording_figures(GLFWwindow* w, const programs& p, int rounds)
{
    constexpr int frames = 300;
    char dir_template[] = "/tmp/gyrel-bench-XXXXXX";
    std::string dir = mkdtemp(dir_template);
    const char* kinds[] = {"plain", "clip.mp4", "clip.webm", "clip.gif", "clip.apng"};
    constexpr std::size_t n_kinds = std::size(kinds);
    std::vector<double> seconds[n_kinds], ratio[n_kinds];
    std::uintmax_t bytes[n_kinds] = {};
    recorded_seconds(w, p, 10, nullptr);  // warm-up: shader JIT, first mappings
    // Each recording in a pair with the plain frames, the order turning.
    for (int r = 0; r < rounds; ++r)
        for (std::size_t i = 1; i < n_kinds; ++i) {
            std::string name = dir + "/" + kinds[i];
            double plain = 0, recorded = 0;
            for (int turn = 0; turn < 2; ++turn) {
                if ((turn == 0) == (r % 2 == 0))
                    plain = recorded_seconds(w, p, frames, nullptr);
                else
                    recorded = recorded_seconds(w, p, frames, name.c_str());
            }
            seconds[0].push_back(plain);
            seconds[i].push_back(recorded);
            ratio[i].push_back(recorded / plain);
            bytes[i] = std::filesystem::file_size(name);
            std::filesystem::remove(name);
        }
    std::printf("\n%d frames of 600 x 600 in a window, each recording in a pair with the frames drawn alone, "
                "%d pairs each, medians\n\n", frames, rounds);
    std::printf("| 300 frames | s | frames a second | ÷ without recording, in the pair | file |\n");
    std::printf("|---|---|---|---|---|\n");
    std::printf("| without recording | %.2f | %.1f | 1.000 | |\n", median(seconds[0]), frames / median(seconds[0]));
    for (std::size_t i = 1; i < n_kinds; ++i)
        std::printf("| to `%s` | %.2f | %.1f | **%.3f** | %.0f KiB |\n", kinds[i] + 4, median(seconds[i]),
                    frames / median(seconds[i]), median(ratio[i]), double(bytes[i]) / 1024.0);
    std::filesystem::remove_all(dir);
}

double monotonic_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

// Runs the real program under the recorder, which stamps its first swap
// and its first frame's.
void startup_figures(int runs)
{
    std::vector<double> to_window, to_first_frame, peak;
    for (int r = 0; r < runs; ++r) {
        char tmpl[] = "/tmp/gyrel-bench-XXXXXX";
        close(mkstemp(tmpl));
        std::string record = tmpl;
        double t0 = monotonic_ns();
        gyrel_process proc = start_gyrel(launch{.env = {"LD_PRELOAD=" GYREL_RECORDER, "GYREL_GL_RECORD=" + record}});
        double first_swap = 0, first_frame_swap = 0;
        long hwm_kib = 0;
        for (int waited = 0; waited < 6000; ++waited) {
            std::ifstream in(record);
            std::string line;
            int dispatches = 0;
            while (std::getline(in, line)) {
                if (line.rfind("first_swap ", 0) == 0)
                    first_swap = std::stod(line.substr(11));
                if (line.rfind("first_frame_swap ", 0) == 0)
                    first_frame_swap = std::stod(line.substr(17));
                dispatches += line.rfind("dispatch ", 0) == 0;
            }
            if (dispatches >= 100) {
                std::ifstream status("/proc/" + std::to_string(proc.pid) + "/status");
                while (std::getline(status, line))
                    if (line.rfind("VmHWM:", 0) == 0)
                        hwm_kib = std::stol(line.substr(6));
                break;
            }
            sleep_seconds(0.01);
        }
        kill_gyrel(proc);
        unlink(record.c_str());
        if (first_swap > 0)
            to_window.push_back((first_swap - t0) / 1e6);
        if (first_frame_swap > 0)
            to_first_frame.push_back((first_frame_swap - t0) / 1e6);
        if (hwm_kib > 0)
            peak.push_back(double(hwm_kib) / 1024.0);
    }
    std::printf("\nthe program itself, medians over %d runs\n", runs);
    auto median_or_none = [](const std::vector<double>& v) { return v.empty() ? -1.0 : median(v); };
    std::printf("  start to the first frame swapped  %8.1f ms\n", median_or_none(to_first_frame));
    std::printf("  start to the window (GLFW's swap) %8.1f ms\n", median_or_none(to_window));
    std::printf("  peak resident, 100 frames         %8.1f MiB\n", median_or_none(peak));
}

}  // namespace

int main(int argc, char** argv)
{
    int frames = 120;
    bool profile = false, recordings = false;
    if (argc >= 2 && std::strcmp(argv[1], "--profile") == 0)
        profile = true;
    if (argc >= 2 && std::strcmp(argv[1], "--recording") == 0)
        recordings = true, frames = 3;
    if (argc >= 2 && argv[argc - 1][0] != '-')
        frames = std::atoi(argv[argc - 1]);
    if (frames <= 0)
        frames = 120;

    GLFWwindow* w = shared_window();
    if (chdir(GYREL_SOURCE_DIR) != 0)
        return 1;
    programs p = build_programs();

    if (profile) {
        graph g = make_graph(46080);
        GLuint ssbo = create_points_ssbo(&g);
        double c, d;
        for (int i = 0; i < frames; ++i)
            our_frame(w, &g, p, ssbo, &c, &d);
        return 0;
    }
    std::printf("renderer: %s; %ld cores\n\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                sysconf(_SC_NPROCESSORS_ONLN));
    if (recordings) {
        recording_figures(w, p, frames);
        return 0;
    }
    frame_figures(w, p, frames);
    scaling_figures(w, p, std::max(10, frames / 4));
    keeping_figures(w, p, std::max(10, frames / 4));
    startup_figures(5);
    return 0;
}
