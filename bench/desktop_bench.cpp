// SPDX-License-Identifier: MIT
// desktop_bench: what drawing into a window another program made costs
// (--window-id, --root) against the program's own window, and what
// --max-fps saves.
//
//   build/bench/desktop_bench [FRAMES [RUNS [SECONDS]]]
//                                 (default 200 frames, 5 runs, 10 s)
//   build/bench/desktop_bench --run window|host FRAMES
//                                 one run, for the comparison
//
// Run on an X display (scripts/bench starts a virtual one).  Reports:
//  - the program's frame (clear, compute pass, 46080 point draws, and what
//    ends a frame on the surface: a swap and an event poll in the
//    program's 600 x 600 window; a swap, and the host window's events
//    read, in a 600 x 600 window of this process's own, made with Xlib as a
//    screensaver makes it) over FRAMES frames after two of warm-up, ending
//    with glFinish, with the driver's settings the program chooses for
//    both (driver_settings.h).  Each run is a process of its own; the runs alternate,
//    so that both see the same machine.  Medians of the runs' ms per
//    frame, and their ratio;
//  - the real program drawing into such a window for SECONDS, unlimited
//    (--max-fps 0) and at --max-fps 30, the runs alternating, from its
//    first frame on: the frames the X server saw (Damage reports), the CPU
//    time the process used (all its threads, /proc/PID/stat), and the CPU
//    time per frame.  Medians
//    over RUNS runs of each, and the ratios of the paced run's figures to
//    the unlimited run's.
#include "child_process.h"
#include "driver_settings.h"
#include "frame_watch.h"
#include "gyrel.h"
#include "host_window.h"
#include "processes.h"
#include "programs.h"
#include "temp_files.h"
#include "tables.h"
#include "timing.h"
#include "window_init.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>

extern char** environ;

namespace {

constexpr int side_px = 600;

// A 600 x 600 window of this process's own connection, as a saver makes
// one: mapped, and placed where asked.
Window host_window_of_own(Display* dpy)
{
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0;
    Window w = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, side_px, side_px, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(dpy, w);
    XSync(dpy, False);
    return w;
}

// One run: FRAMES of the program's frames, in ms per frame, printed as
// the run's one line.
int run_frames(bool host, int frames)
{
    // The driver's settings the program chooses for both (a window's).
    set_driver_settings(false);
    Display* own = nullptr;
    GLFWwindow* window = nullptr;
    host_window drawn;
    const frame_pacer unlimited = pacer_for(0);
    if (host) {
        own = XOpenDisplay(nullptr);
        if (!own)
            return 1;
        drawn = open_host_window(host_request{.id = host_window_of_own(own)});
    } else {
        window = init_window(window_request{});
    }
    graph g;
    create_graph(&g);
    init_point_vertex_data(&g);
    programs p = build_programs();
    GLuint ssbo = create_points_ssbo(&g);
    auto frame = [&] {
        if (host)
            wait_for_host_frame(&drawn, &unlimited, -1);
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        calculate_points(&g, p.compute, ssbo);
        draw_gyrel_points(&g, p.draw);
        if (host) {
            host_window_frame_done(&drawn);
        } else {
            glfwSwapBuffers(window);
            glfwPollEvents();
        }
    };
    for (int i = 0; i < 2; ++i)  // warm-up: the first frames compile the driver's code
        frame();
    glFinish();
    auto t0 = clock_type::now();
    for (int i = 0; i < frames; ++i)
        frame();
    glFinish();
    std::printf("%.3f\n", ms_since(t0) / frames);
    glDeleteBuffers(1, &ssbo);
    release_graph(&g);
    return 0;
}

// Runs argv to its end, its standard output's first line kept.
std::string run_child(const std::vector<std::string>& args)
{
    std::string out_path = (std::filesystem::temp_directory_path() / ("desktop_bench." + std::to_string(getpid()))).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    std::string out;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            out = read_file(out_path);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::remove(out_path.c_str());
    return out;
}

void compare_surfaces(const char* self, int frames, int runs)
{
    std::vector<double> ms[2];  // [host]
    for (int i = 0; i < runs; ++i)
        for (bool host : {true, false}) {
            std::string out = run_child({self, "--run", host ? "host" : "window", std::to_string(frames)});
            if (out.empty()) {
                std::fprintf(stderr, "desktop_bench: a run %s failed\n", host ? "in a host window" : "in a window");
                std::exit(1);
            }
            ms[host].push_back(std::atof(out.c_str()));
        }
    std::printf("%d frames a run, %d runs each, alternating (ms per frame, 600 x 600):\n", frames, runs);
    runs_table("desktop-frame", {{"the program's own window", ms[0]}, {"a host window (`--window-id`)", ms[1]}},
               "host window ÷ own window", median(ms[1]) / median(ms[0]));
}

struct paced_run {
    double frames_per_s = 0;
    double cpu_per_s = 0;       // CPU seconds a second
    double cpu_ms_per_frame = 0;
};

// The real program drawing into a window of this process's own for
// seconds, at --max-fps max_fps; ended with SIGTERM, as a saver ends it.
paced_run run_paced(Display* dpy, int max_fps, double seconds)
{
    Window w = host_window_of_own(dpy);
    frame_watch frames(DisplayString(dpy), w);
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", w);
    std::string binary = gyrel_binary(), fps = std::to_string(max_fps);
    const char* argv[] = {binary.c_str(), "--window-id", id, "--max-fps", fps.c_str(), nullptr};
    pid_t pid = -1;
    paced_run r;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return r;
    // From the first frame on: start-up (the shaders built) is not the
    // frames' cost.
    frames.wait_for(1, 60.0);
    std::size_t first = frames.seen();
    auto t0 = clock_type::now();
    double cpu0 = cpu_seconds_of(pid);
    while (ms_since(t0) < seconds * 1000.0)
        frames.wait_for(1, 0.5);
    double cpu1 = cpu_seconds_of(pid);
    double wall = ms_since(t0) / 1000.0;
    std::size_t n = frames.seen() - first;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    XDestroyWindow(dpy, w);
    XSync(dpy, False);
    r.frames_per_s = double(n) / wall;
    r.cpu_per_s = (cpu1 - cpu0) / wall;
    r.cpu_ms_per_frame = n ? (cpu1 - cpu0) * 1000.0 / double(n) : 0;
    return r;
}

void compare_pacing(int runs, double seconds)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "desktop_bench: no X display\n");
        std::exit(1);
    }
    std::vector<double> fps[2], cpu[2], per_frame[2];  // [paced]
    for (int i = 0; i < runs; ++i)
        for (bool paced : {false, true}) {
            paced_run r = run_paced(dpy, paced ? 30 : 0, seconds);
            fps[paced].push_back(r.frames_per_s);
            cpu[paced].push_back(r.cpu_per_s);
            per_frame[paced].push_back(r.cpu_ms_per_frame);
        }
    std::printf("the program in a 600 x 600 host window, %.0f s a run, %d runs each, alternating (medians):\n",
                seconds, runs);
    begin_table("desktop-cpu");
    std::printf("| | frames a second | CPU seconds a second | CPU ms a frame |\n|---|---|---|---|\n");
    for (bool paced : {false, true})
        std::printf("| `%s` | %.2f | %.3f | %.2f |\n", paced ? "--max-fps 30" : "--max-fps 0", median(fps[paced]),
                    median(cpu[paced]), median(per_frame[paced]));
    std::printf("| **30 ÷ unlimited** | %.3f | %.3f | **%.3f** |\n", median(fps[1]) / median(fps[0]),
                median(cpu[1]) / median(cpu[0]), median(per_frame[1]) / median(per_frame[0]));
    end_table();
    XCloseDisplay(dpy);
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
        return run_frames(std::strcmp(argv[2], "host") == 0, std::atoi(argv[3]));
    int frames = argc > 1 ? std::atoi(argv[1]) : 200;
    int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    double seconds = argc > 3 ? std::atof(argv[3]) : 10;
    std::string self = std::filesystem::canonical("/proc/self/exe").string();
    compare_surfaces(self.c_str(), frames, runs);
    compare_pacing(runs, seconds);
    return 0;
}
