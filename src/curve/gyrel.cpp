// SPDX-License-Identifier: MIT
#include "gyrel.h"

#include "fail.h"
#include "pen.h"
#include "program_clock.h"

#include <bit>
#include <cstdlib>
#include <limits>

namespace {

constexpr float two_pi = std::bit_cast<float>(0x40C90FDBu);  // 6.2831855

// Radii are resolved to millionths.
constexpr float radius_scale = 1000000.0f;

// Bound (exclusive) of a count of millionths that fits a signed 32-bit integer.
constexpr float scaled_limit = 2147483648.0f;

}  // namespace

float greatest_common_divisor(std::uint64_t a, std::uint64_t b)
{
    // Euclid by remainders: the same divisor as repeated subtraction for
    // non-zero arguments, in a number of steps logarithmic in the arguments.
    while (b != 0) {
        std::uint64_t r = a % b;
        a = b;
        b = r;
    }
    return static_cast<float>(a);
}

float lowest_common_multiple(float a, float b)
{
    float scaled_a = a * radius_scale;
    float scaled_b = b * radius_scale;
    // Magnitudes: identical bits for the positive radii of the domain, and
    // the unsigned truncation below stays defined for negative ones.
    if (scaled_a < 0.0f)
        scaled_a = -scaled_a;
    if (scaled_b < 0.0f)
        scaled_b = -scaled_b;
    if (!(scaled_a < scaled_limit && scaled_b < scaled_limit))
        return std::numeric_limits<float>::quiet_NaN();

    // The 64-bit product of the two counts, never negative here: the
    // magnitudes were taken above.
    std::int64_t ab = std::int64_t{static_cast<std::int32_t>(scaled_a)} * static_cast<std::int32_t>(scaled_b);
    float g = greatest_common_divisor(static_cast<std::uint64_t>(scaled_a), static_cast<std::uint64_t>(scaled_b));
    if (g == 0.0f)
        return 0.0f;  // both radii resolve to zero: lcm(0, 0) = 0
    // float(ab) <= 2^62 and g >= 1, so the quotient fits 64 unsigned bits.
    std::uint64_t result = static_cast<std::uint64_t>(static_cast<float>(ab) / g);
    return static_cast<float>(result) / radius_scale;
}

float get_max_t(float internal_r, float external_r)
{
    return two_pi * (lowest_common_multiple(internal_r, external_r) / external_r);
}

// --- curve state, storage buffer, compute and draw passes ---------------------

void create_graph(graph* g)
{
    g->e_r = 0.5f;
    g->i_r = 0.2f;
    g->d = 0.1f;
    g->max_t = std::bit_cast<float>(0x42C90FDBu);  // 32pi, 100.53097: sixteen turns
    // degrees(32pi) is exactly 5760.0: eight points per degree of the range.
    std::uint32_t n_degrees = static_cast<std::uint32_t>(degrees(g->max_t));
    g->n_points = 8 * n_degrees;
    g->points = static_cast<point*>(std::malloc(std::size_t{g->n_points} * sizeof(point)));
    if (!g->points)
        fail(message::points_unallocated);
    g->type = 1;
    g->rotation_multiplier = 0.0f;
    g->angle_offset = 0.0f;
    g->color.x = g->color.y = g->color.z = 255.0f;
    g->file = nullptr;
}

void release_graph(graph* g)
{
    std::free(g->points);
    g->points = nullptr;
}

void init_point_vertex_data(graph* g)
{
    // No attribute is ever enabled: the object only has to be bound when a
    // point is drawn, as the core profile requires.
    GLuint point_vao = 0;
    glGenVertexArrays(1, &point_vao);
    glBindVertexArray(point_vao);
    glBindVertexArray(0);

    float n = static_cast<float>(g->n_points);
    for (std::uint32_t i = 0; i < g->n_points; ++i) {
        point& p = g->points[i];
        p.vao = point_vao;
        p.position.x = 0.0f;
        p.position.y = 0.0f;
        p.t = (static_cast<float>(i) / n) * g->max_t;
    }
}

GLuint create_points_ssbo(const graph* g)
{
    GLuint points_ssbo = 0;
    glGenBuffers(1, &points_ssbo);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, points_ssbo);
    glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(std::size_t{g->n_points} * sizeof(point)), g->points,
                 GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, points_binding, points_ssbo);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    return points_ssbo;
}

void calculate_points(graph* g, GLuint ssbo_program, GLuint points_ssbo)
{
    glUseProgram(ssbo_program);
    // Locations are looked up on every pass, never cached.
    glUniform1f(glGetUniformLocation(ssbo_program, "big_r"), g->e_r);
    glUniform1f(glGetUniformLocation(ssbo_program, "small_r"), g->i_r);
    glUniform1f(glGetUniformLocation(ssbo_program, "d"), g->d);
    glUniform1i(glGetUniformLocation(ssbo_program, "type"), g->type);
    glUniform1f(glGetUniformLocation(ssbo_program, "time"), static_cast<float>(program_time()));
    glUniform1f(glGetUniformLocation(ssbo_program, "rotation_multiplier"), g->rotation_multiplier);
    glUniform1f(glGetUniformLocation(ssbo_program, "angle_offset"), g->angle_offset);

    glDispatchCompute(g->n_points / points_per_group, 1, 1);
    glMemoryBarrier(GL_ALL_BARRIER_BITS);

    // Mapping waits for the dispatch to finish writing.
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, points_ssbo);
    const point* new_points = static_cast<const point*>(glMapBuffer(GL_SHADER_STORAGE_BUFFER, GL_READ_ONLY));
    if (!new_points)
        fail(message::points_unmapped);
    point* points = g->points;
    for (std::uint32_t i = 0, n = g->n_points; i < n; ++i) {
        points[i].position.x = new_points[i].position.x;
        points[i].position.y = new_points[i].position.y;
    }
    glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    glUseProgram(0);
}

void draw_gyrel_points(graph* g, GLuint shader_program)
{
    glUseProgram(shader_program);
    for (std::uint32_t i = 0; i < g->n_points; ++i) {
        glUniform2fv(glGetUniformLocation(shader_program, "position"), 1, g->points[i].position.raw);
        glBindVertexArray(g->points[i].vao);
        glDrawArrays(GL_POINTS, 0, 1);
        glBindVertexArray(0);
    }
    glUseProgram(0);
}

void draw_gyrel_pen(graph* g, GLuint pen_program, double pen_px, int width, int height)
{
    glUseProgram(pen_program);
    glUniform1f(glGetUniformLocation(pen_program, "pen_radius"), static_cast<float>(pen_px / 2));
    glUniform2f(glGetUniformLocation(pen_program, "pixels_per_unit"), static_cast<float>(width) / 2,
                static_cast<float>(height) / 2);
    for (std::uint32_t i = 0; i < g->n_points; ++i) {
        const point& p = g->points[i];
        bool joined = i > 0 && pen_joins(g->points[i - 1], p, width, height, pen_px);
        const point& from = joined ? g->points[i - 1] : p;
        glUniform2fv(glGetUniformLocation(pen_program, "position"), 1, p.position.raw);
        glUniform2fv(glGetUniformLocation(pen_program, "previous"), 1, from.position.raw);
        glBindVertexArray(p.vao);
        // The stroke's rectangle: two triangles (pen_vertex.glsl).
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindVertexArray(0);
    }
    glUseProgram(0);
}

void set_point_colour(GLuint shader_program, float red, float green, float blue)
{
    glProgramUniform3f(shader_program, glGetUniformLocation(shader_program, "point_colour"), red, green, blue);
}
