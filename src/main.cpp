// SPDX-License-Identifier: MIT
// gyrel: one moving roulette curve in a 600 x 600 window.
//
//   gyrel [OPTION]... [DATA-FILE]   (gyrel --help lists the options)
//
// Without a data file the shape follows the clock; with one, each frame
// takes the file's next three bytes, starting over at its end (data_file.h).
//
// main owns every long-lived object and is the whole control flow: the
// command line, start-up, one frame per loop iteration until the window is
// asked to close, shutdown.  The shaders are found in the program's data
// directory (data_dir.h); the working directory never changes.  Every extra (a snapshot, the frame
// rate, the renderer's description) runs only when its option asks: a run
// without options makes exactly the GL calls of the plain program.
#include "command_line.h"
#include "data_dir.h"
#include "data_file.h"
#include "driver_settings.h"
#include "fail.h"
#include "frame_range.h"
#include "gyrel.h"
#include "kept_frames.h"
#include "pen.h"
#include "program_clock.h"
#include "recipe.h"
#include "recipe_reader.h"
#include "shader.h"
#include "signals.h"
#include "surface.h"
#include "vector_lib.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <vector>

namespace {

// The driver allocates and frees some 6.5 MiB of the heap in every frame.
// Under glibc's default trim threshold (128 KiB) that memory is handed back
// to the kernel at the end of each frame and faulted in again, page by
// page, in the next: about 35 brk calls and 1,650 minor page faults a
// frame.  Keeping up to 64 MiB free at the top of the heap ends both (8 MiB
// still trims now and then).  Setting it also fixes the size from which a
// block gets a mapping of its own, unmapped when freed, at 128 KiB: the
// driver's occasional blocks of about 1 MiB then come and go, and the
// resident size with them.  From 4 MiB up they come from the heap too; a
// larger block (a read-back of a large frame) still goes back to the
// kernel when freed.  All this costs about 1 MiB of peak resident memory
// (docs/performance.md).  Set first, before GLFW loads the driver.  An
// allocator that refuses the settings (a sanitizer's) leaves the program
// as it was.
void keep_freed_heap()
{
    constexpr int trim_threshold_bytes = 64 << 20;
    constexpr int mmap_threshold_bytes = 4 << 20;
    mallopt(M_TRIM_THRESHOLD, trim_threshold_bytes);
    mallopt(M_MMAP_THRESHOLD, mmap_threshold_bytes);
}

// Time-driven update: the clock is read afresh for each of the five
// trigonometric calls; T * factor is formed in double, then narrowed.
// Returns the first reading, which names the shape in a picture's recipe.
double update_from_time(graph* g)
{
    // 2.71828 as a single-precision constant (0x402DF84D), widened.
    constexpr double type_rate = double(2.71828f);

    double first = program_time();
    g->e_r = sinv(static_cast<float>(first * 0.5)) * 0.2f;
    g->i_r = cosv(static_cast<float>(program_time() * 0.5)) * 0.5f;
    float s = sinv(static_cast<float>(program_time() * 0.5));
    float c = cosv(static_cast<float>(program_time() * 0.5));
    g->d = (s * (-c)) * 0.2f;
    float s_type = sinv(static_cast<float>(program_time() * type_rate));
    // (s + s) - 1 lies in [-3, 1]: type is one of -3 ... 1.
    g->type = static_cast<std::int8_t>(static_cast<std::int32_t>((s_type + s_type) - 1.0f));
    return first;
}

// File-driven update: the next bytes of the file, as signed angles in
// radians; type keeps its initial value.
void update_from_file(graph* g, data_file* data, std::int8_t file_data[3])
{
    read_data_bytes(data, file_data);

    g->e_r = sinv(static_cast<float>(file_data[0])) * 0.5f;
    g->i_r = cosv(static_cast<float>(file_data[1])) * 0.5f;
    float s = sinv(static_cast<float>(file_data[2]));
    float c = cosv(static_cast<float>(file_data[2]));
    g->d = (s * c) * 0.5f;
}

// The parameter update of the mode the command line chose; origin keeps
// what it took, for the recipe of the frame it shapes.
void update_parameters(graph* g, data_file* data, std::int8_t file_data[3], frame_origin* origin)
{
    if (data->fp) {
        update_from_file(g, data, file_data);
        origin->offset = data->held_from;
        std::copy(file_data, file_data + 3, origin->bytes);
    } else {
        origin->clock_s = update_from_time(g);
    }
    origin->updated = true;
}

// --info, before the first frame: the context, and the driver's settings
// in force.
void print_context_info(const std::vector<driver_setting>& settings)
{
    for (auto [name, id] : {std::pair{"GL_RENDERER", GL_RENDERER}, std::pair{"GL_VERSION", GL_VERSION},
                            std::pair{"GL_VENDOR", GL_VENDOR},
                            std::pair{"GL_SHADING_LANGUAGE_VERSION", GL_SHADING_LANGUAGE_VERSION}}) {
        const GLubyte* text = glGetString(id);
        std::printf("%s = %s\n", name, text ? reinterpret_cast<const char*>(text) : "");
    }
    std::printf("driver settings = %s\n", described_settings(settings).c_str());
    flush_output();
}

// --info, once the first frame has been shown and the surface settled: the
// size the frames are drawn at.  Before, a Wayland window's framebuffer is
// its size in screen units, whatever the output's scale.
void print_framebuffer_size(const surface* s)
{
    int w = 0, h = 0;
    surface_size(s, &w, &h);
    std::printf("framebuffer size = %d x %d\n", w, h);
    flush_output();
}

// The clock stands at the moment of the next kept frame, which its recipe
// names.
void stand_clock_at(double seconds, frame_origin* origin)
{
    fix_program_time(seconds);
    origin->standing = true;
    origin->moment_s = seconds;
}

// --fps: frames swapped, counted over periods of at least 5 s, as glxgears
// counts them.
struct frame_rate {
    double start = 0;  // seconds of the real clock (real_time)
    int frames = 0;
};

void count_frame(frame_rate* rate)
{
    constexpr double period_s = 5.0;
    ++rate->frames;
    double now = real_time();  // whatever the program's clock stands at
    double seconds = now - rate->start;
    if (seconds < period_s)
        return;
    std::printf("%d frames in %3.1f seconds = %6.3f FPS\n", rate->frames, seconds, rate->frames / seconds);
    flush_output();
    rate->start = now;
    rate->frames = 0;
}

// The colour a frame is cleared to: --background's, or the dark grey;
// with --background none, nothing at all (transparent black), which a
// picture that holds alpha keeps.
rgba_colour background_of(const options& opt)
{
    if (opt.background_none)
        return {0.0f, 0.0f, 0.0f, 0.0f};
    return opt.background ? rgba_of(*opt.background) : clear_colour;
}

// --shape: the curve the run starts from, in place of the starting shape;
// a type not given stays the starting one.
void start_from_shape(graph* g, const curve_shape& shape)
{
    g->e_r = shape.e_r;
    g->i_r = shape.i_r;
    g->d = shape.d;
    if (shape.type)
        g->type = static_cast<std::int8_t>(*shape.type);
}

// The draw pass, with the pen of the picture being drawn (pen.h): the
// pen's program where it is wide.  A run whose pen cannot grow has none,
// asks nothing and draws one-pixel points.
void draw_curve(graph* g, GLuint main_shader_program, GLuint pen_program, const options& opt, const surface* s)
{
    if (pen_program != 0) {
        int width = 0, height = 0;
        surface_size(s, &width, &height);
        double pen = pen_for(opt, width, height);
        if (pen_is_wide(pen)) {
            draw_gyrel_pen(g, pen_program, pen, width, height);
            return;
        }
    }
    draw_gyrel_points(g, main_shader_program);
}

// --recipe FILE: the recipe the file carries, on standard output, and the
// end of the run.  The recipe is the file's own text: a control character
// in it is escaped, so that it cannot act on the terminal.
[[noreturn]] void answer_recipe(const char* path)
{
    file_recipe r = read_file_recipe(path);
    if (r.error != 0)
        fail(message::recipe_unread, quoted_name(path).c_str(), std::strerror(r.error));
    if (!r.kind)
        fail(message::recipe_unknown_format, quoted_name(path).c_str());
    if (!r.found)
        fail(message::recipe_missing, quoted_name(path).c_str(), r.kind);
    std::printf("%s\n", escaped(r.recipe).c_str());
    finish_output();
    std::exit(0);
}

}  // namespace

int main(int argc, char** argv)
{
    note_signals_at_start();
    keep_freed_heap();
    keep_standard_streams();
    // A reader that goes away (gyrel --fps | head -n1) makes writes fail,
    // as a full disk does, rather than end the process in silence.
    ignore_signal(SIGPIPE);
    // Memory that cannot be had (a picture of 16384 x 16384 is read back
    // through 1.75 GiB) ends the run with one line, as every failure does;
    // a writer's thread hands it to the thread that draws.
    std::set_new_handler(out_of_memory);
    remember_umask();
    options opt = exit_unless_running(parse_command_line(argc, argv));
    if (opt.recipe_path)
        answer_recipe(opt.recipe_path);
    data_file data;
    if (opt.data_path) {
        data = open_data_file(opt.data_path);
        if (data.is_stream && draws_part_of_recording(opt))
            fail(message::data_file_stream_cut, quoted_name(opt.data_path).c_str());
    }
    kept_frames kept = prepare_kept_frames(opt);
    find_data_directory();

    graph g;
    create_graph(&g);
    if (opt.shape)
        start_from_shape(&g, *opt.shape);
    // Read by the driver once, as it loads: before the surface opens it.
    std::vector<driver_setting> settings = set_driver_settings(draws_offscreen(opt));
    surface screen = open_surface(opt);
    if (opt.show_info)
        print_context_info(settings);
    key_requests keys;
    surface_watch_keys(&screen, &keys);
    init_point_vertex_data(&g);

    GLuint main_shaders[2];
    main_shaders[0] = create_shader(data_path("shaders/vertex.glsl").c_str(), GL_VERTEX_SHADER);
    main_shaders[1] = create_shader(data_path("shaders/fragment.glsl").c_str(), GL_FRAGMENT_SHADER);
    GLuint main_shader_program = create_program(main_shaders, 2);
    // The pen's program, for a run whose pen may be wider than a pixel.
    GLuint pen_program = 0;
    if (pen_follows_picture(opt)) {
        GLuint pen_shaders[2] = {create_shader(data_path("shaders/pen_vertex.glsl").c_str(), GL_VERTEX_SHADER),
                                 create_shader(data_path("shaders/pen_fragment.glsl").c_str(), GL_FRAGMENT_SHADER)};
        pen_program = create_program(pen_shaders, 2);
    }
    if (opt.colour) {
        rgba_colour c = rgba_of(*opt.colour);
        set_point_colour(main_shader_program, c.r, c.g, c.b);
        if (pen_program != 0)
            set_point_colour(pen_program, c.r, c.g, c.b);
    }

    GLuint ssbo_shader = create_shader(data_path("shaders/gyrel.glsl").c_str(), GL_COMPUTE_SHADER);
    GLuint ssbo_program = create_program(&ssbo_shader, 1);

    GLuint points_ssbo = create_points_ssbo(&g);

    // Zero until the first read delivers bytes (an empty file never does).
    std::int8_t file_data[3] = {0, 0, 0};
    frame_rate rate;
    if (opt.show_fps)
        rate.start = real_time();
    const rgba_colour background = background_of(opt);
    frame_origin origin{.data_name = opt.data_path};
    // One frame's picture, into the surface's current target: cleared, its
    // points computed, the curve drawn.
    auto draw_frame = [&] {
        glClearColor(background.r, background.g, background.b, background.a);
        glClear(GL_COLOR_BUFFER_BIT);
        calculate_points(&g, ssbo_program, points_ssbo);
        draw_curve(&g, main_shader_program, pen_program, opt, &screen);
    };

    // A kept frame is drawn on a clock of its own, standing at its moment:
    // the frame at 0 is the first, with the starting shape; a frame at a
    // later moment is drawn after the parameter update at that moment.  In
    // a window the first is drawn once one frame has been shown and the
    // events that followed handled: the frame before it, at the same
    // moment, shows the window, whose compositor may then scale its
    // framebuffer.  Frame k of the timeline stands at at + k / rate; every
    // kept frame at a moment after 0 has taken one parameter update at it,
    // but with --shape: the first kept frame is the shape at any moment,
    // where the animation then starts.
    bool fixed_clock = on_fixed_clock(&kept);
    bool shown = !fixed_clock;
    bool settled = false;  // after the first frame, for a kept frame and --info's size
    if (fixed_clock) {
        stand_clock_at(kept_moment(&kept), &origin);
        // A part of the timeline finds the data file where the frames
        // before it leave it, without drawing them.
        if (long long updates = updates_before_first_kept(&kept); data.fp && updates > 0)
            if (int error = seek_data_file(&data, updates, file_data); error != 0)
                fail(message::data_file_unread, quoted_name(opt.data_path).c_str(), std::strerror(error));
        if (first_kept_frame_updates(&kept))
            update_parameters(&g, &data, file_data, &origin);
    }

    while (surface_wait_for_frame(&screen)) {
        if (shown)
            kept_frame_begins(&kept);
        for (int target = 0; surface_use_target(&screen, target); ++target) {
            draw_frame();

            // The frame is drawn and not yet swapped: what it shows can be
            // read, and the frames S asked for before are back to be saved.
            serve_pressed_frames(&kept);
            if (keys.frames_to_save > 0) {
                --keys.frames_to_save;
                save_pressed_frame(&kept, &screen, origin, opt);
            }
            if (fixed_clock && shown && !kept_frames_complete(&kept)) {
                keep_frame(&kept, &screen, &g, origin, opt);
                if (kept_frames_complete(&kept)) {
                    finish_kept_frames(&kept);
                    surface_close(&screen);
                } else {
                    stand_clock_at(kept_moment(&kept), &origin);
                }
            }
            surface_target_drawn(&screen, target);
        }

        // Used first by the next frame's compute pass.
        if (shown)
            update_parameters(&g, &data, file_data, &origin);

        surface_frame_done(&screen);
        if (keys.switch_full_screen) {
            keys.switch_full_screen = false;
            toggle_full_screen(screen.window);
        }
        if (!settled && (fixed_clock || opt.show_info)) {
            surface_settle(&screen);
            settled = true;
            if (opt.show_info)
                print_framebuffer_size(&screen);
        }
        shown = true;
        if (opt.show_fps)
            count_frame(&rate);
    }
    // A display lost during the run ends the loop as a close request does;
    // the S key's frames pressed before are placed first.
    place_pressed_frames(&kept);
    surface_check_display(&screen);
    // S pressed in the last frame's event poll, with Escape or just before
    // the close request, is still served: one frame more, drawn as the loop
    // draws one, is saved for each press waiting.  Only presses start it.
    if (keys.frames_to_save > 0) {
        draw_frame();
        for (; keys.frames_to_save > 0; --keys.frames_to_save)
            save_pressed_frame(&kept, &screen, origin, opt);
    }
    // Every picture still on its way is placed before the run ends.
    finish_pictures(&kept);

    if (data.fp)
        close_data_file(&data);
    glDeleteBuffers(1, &points_ssbo);
    release_graph(&g);
    abandon_kept_frames(&kept);
    surface_release(&screen);
    finish_output();
    return 0;
}
