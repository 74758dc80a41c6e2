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
// asked to close, shutdown.  What the user names on the command line is
// opened where the user stands, before the program moves to the directory
// that holds its shaders (data_dir.h).  Every extra (a snapshot, the frame
// rate, the renderer's description) runs only when its option asks: a run
// without options makes exactly the GL calls of the plain program.
#include "command_line.h"
#include "data_dir.h"
#include "data_file.h"
#include "fail.h"
#include "gyrel.h"
#include "picture.h"
#include "shader.h"
#include "vector_lib.h"
#include "window_init.h"

#include <cstdint>
#include <cstdio>
#include <malloc.h>

namespace {

// The driver allocates and frees some 6.5 MiB of the heap in every frame.
// Under glibc's default trim threshold (128 KiB) that memory is handed back
// to the kernel at the end of each frame and faulted in again, page by
// page, in the next: about 35 brk calls and 1,650 minor page faults a
// frame.  Keeping up to 64 MiB free at the top of the heap ends both for
// about 1 MiB more peak resident memory (8 MiB still trims now and then);
// docs/performance.md has the figures.  Set first, before GLFW loads the
// driver.  An allocator that refuses the setting (a sanitizer's) leaves the
// program as it was.
void keep_freed_heap()
{
    constexpr int trim_threshold_bytes = 64 << 20;
    mallopt(M_TRIM_THRESHOLD, trim_threshold_bytes);
}

// Time-driven update: the clock is read afresh for each of the five
// trigonometric calls; T * factor is formed in double, then narrowed.
void update_from_time(graph* g)
{
    // 2.71828 as a single-precision constant (0x402DF84D), widened.
    constexpr double type_rate = double(2.71828f);

    g->e_r = sinv(static_cast<float>(glfwGetTime() * 0.5)) * 0.2f;
    g->i_r = cosv(static_cast<float>(glfwGetTime() * 0.5)) * 0.5f;
    float s = sinv(static_cast<float>(glfwGetTime() * 0.5));
    float c = cosv(static_cast<float>(glfwGetTime() * 0.5));
    g->d = (s * (-c)) * 0.2f;
    float s_type = sinv(static_cast<float>(glfwGetTime() * type_rate));
    // (s + s) - 1 lies in [-3, 1]: type is one of -3 ... 1.
    g->type = static_cast<std::int8_t>(static_cast<std::int32_t>((s_type + s_type) - 1.0f));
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

// --info: the context and the framebuffer it draws into.
void print_info(GLFWwindow* window)
{
    for (auto [name, id] : {std::pair{"GL_RENDERER", GL_RENDERER}, std::pair{"GL_VERSION", GL_VERSION},
                            std::pair{"GL_VENDOR", GL_VENDOR},
                            std::pair{"GL_SHADING_LANGUAGE_VERSION", GL_SHADING_LANGUAGE_VERSION}}) {
        const GLubyte* text = glGetString(id);
        std::printf("%s = %s\n", name, text ? reinterpret_cast<const char*>(text) : "");
    }
    int w = 0, h = 0;
    glfwGetFramebufferSize(window, &w, &h);
    std::printf("framebuffer size = %d x %d\n", w, h);
    flush_output();
}

// --fps: frames swapped, counted over periods of at least 5 s, as glxgears
// counts them.
struct frame_rate {
    double start = 0;  // seconds of the program's clock
    int frames = 0;
};

void count_frame(frame_rate* rate)
{
    constexpr double period_s = 5.0;
    ++rate->frames;
    double now = glfwGetTime();
    double seconds = now - rate->start;
    if (seconds < period_s)
        return;
    std::printf("%d frames in %3.1f seconds = %6.3f FPS\n", rate->frames, seconds, rate->frames / seconds);
    flush_output();
    rate->start = now;
    rate->frames = 0;
}

}  // namespace

int main(int argc, char** argv)
{
    keep_freed_heap();
    keep_standard_streams();
    options opt = parse_command_line(argc, argv);
    data_file data;
    if (opt.data_path)
        data = open_data_file(opt.data_path);
    snapshot_target snapshot;
    if (opt.snapshot_path)
        snapshot = prepare_snapshot(opt.snapshot_path);
    int start_dir = enter_data_directory();

    graph g;
    create_graph(&g);
    GLFWwindow* window = init_window(opt.full_screen ? window_mode::full_screen : window_mode::windowed);
    if (opt.show_info)
        print_info(window);
    key_requests keys;
    watch_keys(window, &keys);
    init_point_vertex_data(&g);

    GLuint main_shaders[2];
    main_shaders[0] = create_shader("shaders/vertex.glsl", GL_VERTEX_SHADER);
    main_shaders[1] = create_shader("shaders/fragment.glsl", GL_FRAGMENT_SHADER);
    GLuint main_shader_program = create_program(main_shaders, 2);

    GLuint ssbo_shader = create_shader("shaders/gyrel.glsl", GL_COMPUTE_SHADER);
    GLuint ssbo_program = create_program(&ssbo_shader, 1);

    GLuint points_ssbo = create_points_ssbo(&g);

    // Zero until the first read delivers bytes (an empty file never does).
    std::int8_t file_data[3] = {0, 0, 0};
    frame_rate rate;
    if (opt.show_fps)
        rate.start = glfwGetTime();

    while (!glfwWindowShouldClose(window)) {
        glClearColor(clear_colour.r, clear_colour.g, clear_colour.b, clear_colour.a);
        glClear(GL_COLOR_BUFFER_BIT);

        calculate_points(&g, ssbo_program, points_ssbo);
        draw_gyrel_points(&g, main_shader_program);

        // The frame is drawn and not yet swapped: what it shows can be read.
        if (keys.save_frame) {
            keys.save_frame = false;
            save_frame_in(start_dir, window);
        }
        if (opt.snapshot_path && !snapshot.saved && glfwGetTime() >= opt.snapshot_at) {
            save_snapshot(&snapshot, window, &g);
            glfwSetWindowShouldClose(window, GLFW_TRUE);
        }

        // Used first by the next frame's compute pass.
        if (data.fp)
            update_from_file(&g, &data, file_data);
        else
            update_from_time(&g);

        glfwSwapBuffers(window);
        glfwPollEvents();
        if (opt.show_fps)
            count_frame(&rate);
    }

    if (data.fp)
        close_data_file(&data);
    glDeleteBuffers(1, &points_ssbo);
    release_graph(&g);
    if (opt.snapshot_path && !snapshot.saved)
        fail("gyrel: snapshot %s not saved: the window was closed first\n", quoted_name(snapshot.name).c_str());
    finish_output();
    return 0;
}
