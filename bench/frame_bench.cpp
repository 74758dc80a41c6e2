// SPDX-License-Identifier: MIT
// frame_bench: where a frame's time goes, on the real driver.
//
//   build/bench/frame_bench [FRAMES]        (default 120)
//   build/bench/frame_bench --profile N     N frames of the program's passes
//                                           alone, for a profiler
//   build/bench/frame_bench --against-floor [FRAMES]   the frame and the
//                                           floor alone, on the cores this
//                                           process may use (scripts/bench
//                                           runs it on two)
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
//  - what the extras cost: the frame read back, a frame kept as a PNG or
//    an SVG (read back, encoded, written beside its name, synced and
//    placed, all on this thread), and --fps's reading of the clock once a
//    frame;
//  - the real program's start-up: process start to its first frame of the
//    curve swapped (the first swap after the first compute dispatch), and
//    to the window's creation (GLFW's own clear and swap, the first swap
//    of all); and its peak resident memory after 100 frames.
// Each as the table docs/performance.md shows (tables.h).  What keeping
// frames costs the frames through the program's own seam (recordings, the
// S key, a snapshot): keeping_bench.
#include "child_process.h"
#include "colour.h"
#include "gl_context.h"
#include "gyrel.h"
#include "picture.h"
#include "programs.h"
#include "program_clock.h"
#include "recipe.h"
#include "surface.h"
#include "shader.h"
#include "tables.h"
#include "timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sched.h>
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

void frame_figures(GLFWwindow* w, const programs& p, int frames, const char* table, bool passes)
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
    begin_table(table);
    std::printf("| | ms |\n|---|---|\n");
    if (passes) {
        std::printf("| compute pass (7 uniforms, dispatch, barrier, map, copy of 46080 positions) | %.3f |\n",
                    median(compute));
        std::printf("| draw pass (46080 one-point draw calls) | %.3f |\n", median(draw));
    }
    std::printf("| whole frame (clear, both passes, swap, poll) | %.3f |\n", median(ours));
    std::printf("| floor: the same GL calls as a flat loop | %.3f |\n", median(floor));
    std::printf("| **frame ÷ floor** | **%.3f** |\n", median(ours) / median(floor));
    end_table();
    glDeleteBuffers(1, &ssbo);
    release_graph(&g);
}

void scaling_figures(GLFWwindow* w, const programs& p, int frames)
{
    std::printf("\npasses by point count, medians over %d frames (ms)\n", frames);
    begin_table("frame-scaling");
    std::printf("| points | compute | draw | draw per point |\n|---|---|---|---|\n");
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
        std::printf("| %u | %.3f | %.3f | %.0f ns |\n", n, median(compute), median(draw), median(draw) * 1e6 / n);
        glDeleteBuffers(1, &ssbo);
        release_graph(&g);
    }
    end_table();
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
    std::printf("\nthe extras, medians over %d frames at 46080 points (ms; clock checksum %g)\n", frames,
                sum > 0 ? 1.0 : 0.0);
    begin_table("extras");
    std::printf("| | ms |\n|---|---|\n");
    std::printf("| the frame read back (`glReadPixels` of 600 × 600, turned top row first; the first read after the "
                "draw waits for llvmpipe to finish the frame) | %.3f |\n", median(read_ms));
    std::printf("| a PNG of the frame on this thread: read back, encoded, written beside its name, synced and placed "
                "| %.3f |\n", median(png_ms));
    std::printf("| an SVG of the frame on this thread: its lines written, synced and placed | %.3f |\n",
                median(svg_ms));
    std::printf("| `--fps`: one reading of the clock a frame | %.7f (%.1f ns) |\n", clock_ns / 1e6, clock_ns);
    end_table();
    std::filesystem::remove_all(dir);
    glDeleteBuffers(1, &ssbo);
    release_graph(&g);
}

// The cores this process may run on (taskset's).
int usable_cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : int(sysconf(_SC_NPROCESSORS_ONLN));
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
    begin_table("startup");
    std::printf("| | |\n|---|---|\n");
    std::printf("| process start to the first frame of the curve swapped (the first swap after the first compute "
                "dispatch) | %.1f ms |\n", median_or_none(to_first_frame));
    std::printf("| process start to the window made (GLFW's own black clear and swap inside window creation) | "
                "%.1f ms |\n", median_or_none(to_window));
    std::printf("| peak resident memory after 100 frames | %.1f MiB |\n", median_or_none(peak));
    end_table();
}

}  // namespace

int main(int argc, char** argv)
{
    int frames = 120;
    bool profile = false, against_floor = false;
    if (argc >= 2 && std::strcmp(argv[1], "--profile") == 0)
        profile = true;
    if (argc >= 2 && std::strcmp(argv[1], "--against-floor") == 0)
        against_floor = true, frames = 60;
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
    std::printf("renderer: %s; %d cores to run on\n\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                usable_cores());
    if (against_floor) {
        frame_figures(w, p, frames, "frame-pinned", false);
        return 0;
    }
    frame_figures(w, p, frames, "frame", true);
    scaling_figures(w, p, std::max(10, frames / 4));
    keeping_figures(w, p, std::max(10, frames / 4));
    startup_figures(5);
    return 0;
}
