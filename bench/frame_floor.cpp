// SPDX-License-Identifier: MIT
// frame_floor: the floor of a frame, as a process of its own, for
// process_bench.
//
// Starts as the program starts (its window, shaders and storage buffer,
// made by the program's own functions; run from the directory that holds
// shaders/), then runs the program's frame written out as one flat loop:
// the same GL calls in the same order with the same arguments, and the
// same clock-driven parameter update, so that both draw the same shapes at
// the same times.  Nothing else: no allocator set-up, no options, no keys.
// It runs until its window is closed (or frame_clock ends it).
#include "gyrel.h"
#include "programs.h"
#include "shader.h"
#include "vector_lib.h"
#include "window_init.h"

#include <cstdint>

int main()
{
    graph g{};
    create_graph(&g);
    GLFWwindow* w = init_window();
    init_point_vertex_data(&g);
    programs p = build_programs();
    GLuint dp = p.draw, cp = p.compute;
    GLuint ssbo = create_points_ssbo(&g);

    while (!glfwWindowShouldClose(w)) {
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(cp);
        glUniform1f(glGetUniformLocation(cp, "big_r"), g.e_r);
        glUniform1f(glGetUniformLocation(cp, "small_r"), g.i_r);
        glUniform1f(glGetUniformLocation(cp, "d"), g.d);
        glUniform1i(glGetUniformLocation(cp, "type"), g.type);
        glUniform1f(glGetUniformLocation(cp, "time"), float(glfwGetTime()));
        glUniform1f(glGetUniformLocation(cp, "rotation_multiplier"), g.rotation_multiplier);
        glUniform1f(glGetUniformLocation(cp, "angle_offset"), g.angle_offset);
        glDispatchCompute(g.n_points / 360, 1, 1);
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, ssbo);
        auto* mapped = static_cast<const point*>(glMapBuffer(GL_SHADER_STORAGE_BUFFER, GL_READ_ONLY));
        for (std::uint32_t i = 0; i < g.n_points; ++i) {
            g.points[i].position.x = mapped[i].position.x;
            g.points[i].position.y = mapped[i].position.y;
        }
        glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
        glUseProgram(0);
        glUseProgram(dp);
        for (std::uint32_t i = 0; i < g.n_points; ++i) {
            glUniform2fv(glGetUniformLocation(dp, "position"), 1, g.points[i].position.raw);
            glBindVertexArray(g.points[i].vao);
            glDrawArrays(GL_POINTS, 0, 1);
            glBindVertexArray(0);
        }
        glUseProgram(0);

        g.e_r = sinv(float(glfwGetTime() * 0.5)) * 0.2f;
        g.i_r = cosv(float(glfwGetTime() * 0.5)) * 0.5f;
        float s = sinv(float(glfwGetTime() * 0.5));
        float c = cosv(float(glfwGetTime() * 0.5));
        g.d = (s * (-c)) * 0.2f;
        float s_type = sinv(float(glfwGetTime() * double(2.71828f)));
        g.type = std::int8_t(std::int32_t((s_type + s_type) - 1.0f));

        glfwSwapBuffers(w);
        glfwPollEvents();
    }
    return 0;
}
