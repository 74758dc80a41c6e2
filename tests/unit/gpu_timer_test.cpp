// SPDX-License-Identifier: MIT
// The benchmark's GPU timer on the real driver (llvmpipe counts 64 bits of
// GL_TIME_ELAPSED): each frame's result reaches that frame, and only once
// its query object comes round again, never while the GPU may still be
// working on it.
#include "gl_context.h"
#include "gpu_timer.h"
#include "gyrel.h"
#include "shader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <unistd.h>

namespace {

struct passes {
    graph g{};
    GLuint main_shader_program = 0, ssbo_program = 0, points_ssbo = 0;
};

// The program's start-up, in its order, from the project's shaders.
passes& program_passes()
{
    static passes* p = [] {
        auto* c = new passes;
        create_graph(&c->g);
        shared_window();
        if (chdir(GYREL_SOURCE_DIR) != 0)
            std::abort();
        init_point_vertex_data(&c->g);
        GLuint drawing[2] = {create_shader("shaders/vertex.glsl", GL_VERTEX_SHADER),
                             create_shader("shaders/fragment.glsl", GL_FRAGMENT_SHADER)};
        c->main_shader_program = create_program(drawing, 2);
        GLuint compute = create_shader("shaders/gyrel.glsl", GL_COMPUTE_SHADER);
        c->ssbo_program = create_program(&compute, 1);
        c->points_ssbo = create_points_ssbo(&c->g);
        return c;
    }();
    return *p;
}

TEST(gpu_timer, each_frame_gets_its_own_time_read_frames_in_flight_later)
{
    passes& p = program_passes();
    gpu_timer t = open_gpu_timer();
    ASSERT_TRUE(t.available) << "llvmpipe has a timer";
    // Frames with the program's passes (odd) between frames that only clear
    // (even): a result that reached the wrong frame moves the work.
    constexpr long frames = 12;
    auto start = std::chrono::steady_clock::now();
    for (long k = 0; k < frames; ++k) {
        gpu_frame_begins(&t);
        ASSERT_EQ(t.frame, k);
        ASSERT_EQ(t.elapsed_ns.size(), std::size_t(k + 1));
        // The frame that left the ring just now has been read; the one
        // after it, begun frames_in_flight - 1 frames ago, not yet.
        if (k >= frames_in_flight) {
            EXPECT_GE(t.elapsed_ns[std::size_t(k - frames_in_flight)], 0) << "frame " << k - frames_in_flight;
        }
        if (k >= frames_in_flight - 1) {
            EXPECT_EQ(t.elapsed_ns[std::size_t(k - frames_in_flight + 1)], -1) << "frame " << k - frames_in_flight + 1;
        }
        glClear(GL_COLOR_BUFFER_BIT);
        if (k % 2) {
            calculate_points(&p.g, p.ssbo_program, p.points_ssbo);
            draw_gyrel_points(&p.g, p.main_shader_program);
        }
        gpu_frame_ends(&t);
        glfwSwapBuffers(shared_window());
    }
    close_gpu_timer(&t);
    auto wall_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    ASSERT_EQ(t.elapsed_ns.size(), std::size_t(frames));
    std::int64_t drawn_ns = 0, cleared_ns = 0;
    for (long k = 0; k < frames; ++k) {
        std::int64_t ns = t.elapsed_ns[std::size_t(k)];
        EXPECT_GE(ns, 0) << "frame " << k << " never read";
        // Nanoseconds: no frame's work outlasts the whole loop.
        EXPECT_LE(ns, wall_ns) << "frame " << k;
        (k % 2 ? drawn_ns : cleared_ns) += ns;
    }
    // 46080 draw calls against a clear, six frames of each: hundreds of
    // times longer on any machine.
    EXPECT_GT(drawn_ns, cleared_ns);
}

TEST(gpu_timer, a_timer_that_timed_no_frame_closes_cleanly)
{
    program_passes();
    gpu_timer t = open_gpu_timer();
    close_gpu_timer(&t);
    EXPECT_TRUE(t.elapsed_ns.empty());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
