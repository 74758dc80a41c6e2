// SPDX-License-Identifier: MIT
// The curve engine: one roulette curve drawn as a fixed set of points.
//
// graph holds the curve's shape parameters and owns the point array; point
// is one record of that array, whose layout is shared byte for byte with
// the compute shader's storage block (std430).  The GPU computes every
// position; the host only copies them back and draws them.
//
// Also here: the closing-range utilities, which give the parameter range
// after which a curve with two radii closes.
//
// The shape is fixed by design, not by oversight: every uniform location is
// looked up by name on every use, the buffer is mapped and copied back every
// frame, each point is its own draw call, and graph keeps fields (color,
// file) that nothing reads.  The costs are measured in docs/performance.md.
#pragma once

#include "vector_lib.h"

#include <glad/gl.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

typedef struct __point {
    vec2 position;      // normalized device coordinates, written by the GPU
    float t;            // curve parameter, radians; set once on the host
    std::uint32_t vao;  // vertex-array object bound when the point is drawn
} point;

static_assert(sizeof(point) == 16);
static_assert(offsetof(point, position) == 0);
static_assert(offsetof(point, t) == 8);
static_assert(offsetof(point, vao) == 12);

typedef struct __graph {
    float e_r;                  // radius of the fixed circle ("big_r")
    float i_r;                  // radius of the rolling circle ("small_r")
    float d;                    // pen distance, the third shape parameter ("d")
    float max_t;                // t runs over [0, max_t), radians
    point* points;              // owned; n_points records
    std::uint32_t n_points;
    std::int8_t type;           // which roulette the compute shader draws
    float rotation_multiplier;  // radians of turn per second
    float angle_offset;         // radians
    vec3 color;
    std::FILE* file;            // unused; the data file belongs to the driver
} graph;

// Work-group size of the compute shader; the dispatch covers
// n_points / points_per_group groups.
inline constexpr std::uint32_t points_per_group = 360;

// The storage binding of the point records, declared in the compute shader
// itself; the host attaches the buffer there and assigns no binding of its
// own.
inline constexpr GLuint points_binding = 2;

// Creation of the curve state: the initial shape (e_r 0.5, i_r 0.2, d 0.1,
// type 1, no rotation), the parameter range 32pi and its point array of
// eight points per degree of that range (46080), content not yet set up.
// No GL call.  Ends the process with status 1 if the array cannot be had.
void create_graph(graph* g);

// Releases the point array that create_graph allocated; after the storage
// buffer made from it has been deleted.
void release_graph(graph* g);

// Gives every point its parameter t = (i / n_points) * max_t, position
// (0, 0) and the one shared vertex-array object, created here.  Needs a
// current GL context.
void init_point_vertex_data(graph* g);

// Creates the shader storage buffer from the point array, attached to
// storage binding 2 for the rest of the run; returns its name.
GLuint create_points_ssbo(const graph* g);

// Runs the compute program over all points with the uniforms taken from g
// and the clock, then copies the positions back into g->points.  Ends the
// process with status 1 if the buffer cannot be mapped.
void calculate_points(graph* g, GLuint ssbo_program, GLuint points_ssbo);

// Draws every point, in index order, with its own draw call.
void draw_gyrel_points(graph* g, GLuint shader_program);

// The same with a pen wider than a pixel (pen.h), into a viewport of width
// x height pixels, with the pen's own drawing program (shaders/pen_*.glsl):
// each point, in index order, its own draw call of a stroke pen_px wide
// from the point before it, where the pen joins the two, or else of a
// round dot.
void draw_gyrel_pen(graph* g, GLuint pen_program, double pen_px, int width, int height);

// --colour: every point is drawn in red, green, blue (each 0 to 1) from
// now on, through the drawing program's uniform point_colour, whose
// initial value is the default (colour.h): a run without --colour never
// calls this.  A program without the uniform draws as it did.
void set_point_colour(GLuint shader_program, float red, float green, float blue);

// Closing-range utilities.  Radii are meant to lie in [0.000001, 2147) and
// are resolved to millionths.  Outside that domain the results are still
// defined:
//  - greatest_common_divisor(a, 0) = a, (0, b) = b, (0, 0) = 0;
//  - a radius is taken by its magnitude (the product of the scaled radii
//    already drops the sign);
//  - a radius whose magnitude resolves to zero millionths (below 0.000001,
//    zero) gives a lowest common multiple of 0, and get_max_t then 0 (or
//    NaN when external_r itself is zero: 0 / 0);
//  - a NaN or infinite radius, or one of 2147 or more that no longer fits
//    a signed 32-bit count of millionths, gives NaN.
float greatest_common_divisor(std::uint64_t a, std::uint64_t b);
float lowest_common_multiple(float a, float b);
float get_max_t(float internal_r, float external_r);
