// The curve engine: one roulette curve drawn as a fixed set of points.
//
// graph holds the curve's shape parameters and owns the point array; point
// is one record of that array, whose layout is shared byte for byte with
// the compute shader's storage block (std430).  The GPU computes every
// position; the host only copies them back and draws them.
//
// Also here: the closing-range utilities, which give the parameter range
// after which a curve with two radii closes.
#pragma once

#include "vector_lib.h"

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
