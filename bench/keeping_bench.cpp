// SPDX-License-Identifier: MIT
// keeping_bench: what keeping frames costs the frames, through the
// program's own seam of kept frames (kept_frames.h), on the surface the
// program opens, with the heap and driver settings it chooses for it.
//
//   build/bench/keeping_bench recording [window|offscreen [ROUNDS [FRAMES [FORMAT...]]]]
//                           (default window, 3 rounds, 300 frames, mp4 webm gif apng)
//   build/bench/keeping_bench pictures [window|offscreen [PAIRS]]
//                                         (default window, 40 pairs)
//
// Run on an X display for the window (scripts/bench starts a virtual one).
// Every frame is the program's: clear, compute pass, 46080 point draws,
// what ends a frame on the surface; frame k drawn with the clock standing
// at k / 30 and the shape moved as the clock moves it, so that no two
// frames an encoder sees are alike.
//
// recording: FRAMES frames drawn as --record draws them, once kept (read
// back, handed to ffmpeg, the file finished after the last) and once not,
// for each format in turn, each recording in a pair with the same frames
// drawn alone, the order turning every pair; the medians of each and of
// each pair's ratio, the CPU time ffmpeg spent on each (its every thread,
// as the kernel counts it once it is reaped), and the files' sizes.
//
// pictures: the frame a picture is taken in against the frame before it,
// in which nothing is kept (the one before that took nothing either, so
// that no writer is busy):
//  - the S key: the frame in which it is served (save_pressed_frame after
//    the draw pass), the next one (which hands its pixels to the writer),
//    and the time from the press to the file in place;
//  - a snapshot, PNG and SVG: its frame as the program draws it, the run's
//    last (keep_frame and finish_kept_frames after the draw pass, which
//    hand it to the writer), and that frame with the wait for its file in
//    place that ends the run (finish_pictures).
// Each pair's ratio, its median and quartiles.  The files go to a
// directory of their own under the temporary directory, removed at the end.
#include "colour.h"
#include "command_line.h"
#include "driver_settings.h"
#include "fail.h"
#include "gyrel.h"
#include "kept_frames.h"
#include "program_clock.h"
#include "programs.h"
#include "recipe.h"
#include "surface.h"
#include "tables.h"
#include "timing.h"
#include "vector_lib.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <sys/resource.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Standard output sent where nothing reads it while the program's own
// lines (a recording's or a picture's saved line) would go there, and
// back for this side's figures.
struct quiet_output {
    int shown = -1;
};

quiet_output quieten_output()
{
    std::fflush(stdout);
    quiet_output q{dup(STDOUT_FILENO)};
    int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
    return q;
}

void restore_output(quiet_output* q)
{
    std::fflush(stdout);
    dup2(q->shown, STDOUT_FILENO);
    close(q->shown);
}

struct drawing {
    surface s;
    graph g{};
    programs p;
    GLuint ssbo = 0;
    long long frame = 0;  // frames drawn so far: the next one's moment is frame / 30
};

// The clock-driven shape at t seconds, moved as the program moves it.
void shape_at(graph* g, double t)
{
    float s = sinv(static_cast<float>(t * 0.5)), c = cosv(static_cast<float>(t * 0.5));
    g->e_r = s * 0.2f;
    g->i_r = c * 0.5f;
    g->d = (s * (-c)) * 0.2f;
}

// What a frame does after its draw pass, before it ends on the surface.
enum class after_draw { nothing, keep, keep_last, press, serve };

// One frame as main draws it.
void draw_frame(drawing* d, kept_frames* k, after_draw then, const options& opt)
{
    double t = double(d->frame++) / 30.0;
    fix_program_time(t);
    shape_at(&d->g, t);
    surface_wait_for_frame(&d->s);
    surface_use_target(&d->s, 0);
    glClearColor(clear_colour.r, clear_colour.g, clear_colour.b, clear_colour.a);
    glClear(GL_COLOR_BUFFER_BIT);
    calculate_points(&d->g, d->p.compute, d->ssbo);
    draw_gyrel_points(&d->g, d->p.draw);
    frame_origin origin;
    switch (then) {
    case after_draw::nothing: break;
    case after_draw::keep: keep_frame(k, &d->s, &d->g, origin, opt); break;
    case after_draw::keep_last:
        keep_frame(k, &d->s, &d->g, origin, opt);
        finish_kept_frames(k);
        break;
    case after_draw::press:
        serve_pressed_frames(k);
        save_pressed_frame(k, &d->s, origin, opt);
        break;
    case after_draw::serve: serve_pressed_frames(k); break;
    }
    surface_target_drawn(&d->s, 0);
    surface_frame_done(&d->s);
}

// The surface the program opens for opt, with its heap and driver
// settings, and the frame that shows it.
void open_drawing(drawing* d, const options& opt)
{
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    set_driver_settings(draws_offscreen(opt));
    d->s = open_surface(opt);
    create_graph(&d->g);
    init_point_vertex_data(&d->g);
    d->p = build_programs();
    d->ssbo = create_points_ssbo(&d->g);
    draw_frame(d, nullptr, after_draw::nothing, opt);
    surface_settle(&d->s);
    // Warm-up: shader compilation, the first mappings.
    for (int i = 0; i < 10; ++i)
        draw_frame(d, nullptr, after_draw::nothing, opt);
}

// CPU seconds of the children reaped so far (ffmpeg, once a recording
// has finished).
double children_cpu_s()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
         + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Seconds for frames frames, kept to file when one is named.
double recorded_seconds(drawing* d, const options& base, int frames, const char* file)
{
    options opt = base;
    opt.record_path = file;
    opt.duration = frames / 30.0;
    opt.rate = 30;
    kept_frames k;
    if (file)
        k = prepare_kept_frames(opt);
    // Every run draws the same frames, from the clock's 0.
    d->frame = 0;
    auto t0 = clock_type::now();
    for (int i = 0; i < frames; ++i)
        draw_frame(d, &k, file ? after_draw::keep : after_draw::nothing, opt);
    if (file)
        finish_kept_frames(&k);
    return ms_since(t0) / 1000.0;
}

std::string quartiles(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.3f-%.3f", v[v.size() / 4], v[v.size() * 3 / 4]);
    return text;
}

void recording_figures(drawing* d, const options& opt, const fs::path& dir, int rounds, int frames,
                       std::vector<std::string> kinds)
{
    if (kinds.empty())
        kinds = {"mp4", "webm", "gif", "apng"};
    for (std::string& kind : kinds)
        kind = "clip." + kind;
    const std::size_t n_kinds = kinds.size();
    std::vector<double> plain;
    std::vector<std::vector<double>> seconds(n_kinds), ratio(n_kinds), ffmpeg_s(n_kinds);
    std::vector<std::uintmax_t> bytes(n_kinds);
    quiet_output quiet = quieten_output();
    for (int r = 0; r < rounds; ++r)
        for (std::size_t i = 0; i < n_kinds; ++i) {
            std::string name = (dir / kinds[i]).string();
            double without = 0, with = 0;
            for (int turn = 0; turn < 2; ++turn) {
                if ((turn == 0) == ((r + int(i)) % 2 == 0))
                    without = recorded_seconds(d, opt, frames, nullptr);
                else {
                    double cpu = children_cpu_s();
                    with = recorded_seconds(d, opt, frames, name.c_str());
                    ffmpeg_s[i].push_back(children_cpu_s() - cpu);
                }
            }
            plain.push_back(without);
            seconds[i].push_back(with);
            ratio[i].push_back(with / without);
            bytes[i] = fs::file_size(name);
            fs::remove(name);
        }
    restore_output(&quiet);
    std::printf("%d frames of %d x %d, %s, each recording in a pair with the same frames drawn alone, %d pairs a "
                "format, medians\n\n",
                frames, width_of(opt), height_of(opt), opt.headless ? "offscreen" : "in a window", rounds);
    begin_table(opt.headless ? "recording-offscreen" : "recording-window");
    std::printf("| %d frames | s | frames a second | ÷ without recording, in the pair (IQR) | ffmpeg's CPU s | file |\n",
                frames);
    std::printf("|---|---|---|---|---|---|\n");
    std::printf("| without recording | %.2f | %.1f | 1.000 | | |\n", median(plain), frames / median(plain));
    for (std::size_t i = 0; i < n_kinds; ++i)
        std::printf("| to `%s` | %.2f | %.1f | **%.3f** (%s) | %.2f | %.0f KiB |\n", kinds[i].c_str() + 4,
                    median(seconds[i]), frames / median(seconds[i]), median(ratio[i]), quartiles(ratio[i]).c_str(),
                    median(ffmpeg_s[i]), double(bytes[i]) / 1024.0);
    end_table();
}

// Pairs of frames: the one before, in which nothing is kept, and the one
// a picture is taken in.
struct pair_figures {
    std::vector<double> before_ms, taken_ms, ratio;
    void add(double before, double taken)
    {
        before_ms.push_back(before);
        taken_ms.push_back(taken);
        ratio.push_back(taken / before);
    }
};

void print_row(const char* label, const pair_figures& f)
{
    std::printf("| %s | %.3f | %.3f | **%.3f** (%s) |\n", label, median(f.before_ms), median(f.taken_ms),
                median(f.ratio), quartiles(f.ratio).c_str());
}

void picture_figures(drawing* d, const options& base, const fs::path& dir, int pairs)
{
    quiet_output quiet = quieten_output();
    pair_figures pressed, after_press, png_shot, svg_shot, png_placed, svg_placed;
    std::vector<double> press_to_placed_ms;
    kept_frames k = prepare_kept_frames(base);
    close(k.frames_dir.dir_fd);
    k.frames_dir = directory_target(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (int pair = 0; pair < pairs; ++pair) {
        // The S key.
        draw_frame(d, &k, after_draw::nothing, base);
        auto t0 = clock_type::now();
        draw_frame(d, &k, after_draw::nothing, base);
        double before = ms_since(t0);
        auto press = clock_type::now();
        draw_frame(d, &k, after_draw::press, base);
        double taken = ms_since(press);
        t0 = clock_type::now();
        draw_frame(d, &k, after_draw::serve, base);
        double next = ms_since(t0);
        wait_for_pictures(k.writer);
        press_to_placed_ms.push_back(ms_since(press));
        pressed.add(before, taken);
        after_press.add(before, next);
        for (const auto& e : fs::directory_iterator(dir))
            fs::remove(e.path());

        // A snapshot of each format, the run's last frame.
        for (pair_figures* f : {&png_shot, &svg_shot}) {
            options opt = base;
            std::string name = (dir / (f == &png_shot ? "shot.png" : "shot.svg")).string();
            opt.snapshot_path = name.c_str();
            kept_frames shot = prepare_kept_frames(opt);
            draw_frame(d, nullptr, after_draw::nothing, base);
            t0 = clock_type::now();
            draw_frame(d, nullptr, after_draw::nothing, base);
            before = ms_since(t0);
            t0 = clock_type::now();
            draw_frame(d, &shot, after_draw::keep_last, opt);
            f->add(before, ms_since(t0));
            finish_pictures(&shot);
            (f == &png_shot ? png_placed : svg_placed).add(before, ms_since(t0));
            close(shot.frames_dir.dir_fd);
            fs::remove(name);
        }
    }
    finish_pictures(&k);
    restore_output(&quiet);

    std::printf("%d pairs of %d x %d frames, %s: the frame a picture is taken in against the frame before it, "
                "medians (ms)\n\n",
                pairs, width_of(base), height_of(base), base.headless ? "offscreen" : "in a window");
    begin_table(base.headless ? "pictures-offscreen" : "pictures-window");
    std::printf("| | frame before | frame taken in | ÷ the frame before, in the pair (IQR) |\n");
    std::printf("|---|---|---|---|\n");
    print_row("S: the frame it is served in", pressed);
    print_row("S: the next frame (hands it to the writer)", after_press);
    print_row("`--snapshot` PNG: its frame", png_shot);
    print_row("`--snapshot` PNG: its frame and the wait for its file in place", png_placed);
    print_row("`--snapshot` SVG: its frame", svg_shot);
    print_row("`--snapshot` SVG: its frame and the wait for its file in place", svg_placed);
    std::printf("| S: from its frame's start to its file in place | | %.3f | |\n", median(press_to_placed_ms));
    end_table();
}

}  // namespace

int main(int argc, char** argv)
{
    // The shaders under the project root.
    if (chdir(GYREL_SOURCE_DIR) != 0) {
        std::perror(GYREL_SOURCE_DIR);
        return 1;
    }
    std::string mode = argc > 1 ? argv[1] : "recording";
    bool offscreen = argc > 2 && std::strcmp(argv[2], "offscreen") == 0;
    if (mode != "recording" && mode != "pictures") {
        std::fprintf(stderr, "usage: keeping_bench recording|pictures [window|offscreen [ROUNDS|PAIRS [FRAMES]]]\n");
        return 2;
    }
    int count = argc > 3 ? std::atoi(argv[3]) : mode == "recording" ? 3 : 40;
    int frames = argc > 4 ? std::atoi(argv[4]) : 300;

    options opt;
    opt.headless = offscreen;
    remember_umask();
    char dir_template[] = "/tmp/keeping_bench-XXXXXX";
    if (!mkdtemp(dir_template)) {
        std::perror("mkdtemp");
        return 1;
    }
    fs::path dir = dir_template;
    drawing d;
    open_drawing(&d, opt);
    if (mode == "recording")
        recording_figures(&d, opt, dir, count, frames, std::vector<std::string>(argv + std::min(argc, 5), argv + argc));
    else
        picture_figures(&d, opt, dir, count);
    fs::remove_all(dir);
    glDeleteBuffers(1, &d.ssbo);
    release_graph(&d.g);
    return 0;
}
