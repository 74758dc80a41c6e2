// SPDX-License-Identifier: MIT
// vector_lib: the small vector types of the curve records and fast
// single-precision approximations of the trigonometric functions, the
// reciprocal square root and the inverse trigonometric functions.
//
// No function calls the platform's maths library, keeps state or reports an
// error.  Each is a fixed sequence of single-precision operations whose
// result is exact to the bit: every operation rounds on its own, in the
// written order (build with -ffp-contract=off, never with fast-math).
// Angles are in radians.
//
// Methods and measured worst errors against the true functions:
//   sinv, cosv   Bhaskara I's rational approximations after a range
//                reduction by 2*pi truncated toward zero.  Error below
//                0.00164 for |x| <= 100, 0.00175 for |x| <= 2000 and
//                0.0024 for |x| <= 10000 (the reduction loses precision as
//                |x| grows).
//   rsqrtv       the 0x5F3759DF bit estimate and two Newton steps; relative
//                error below 5e-6 for every positive normal x.
//   arctanv      x / (1 + c1 x^2 + c2 x^4 + c3 x^8 + c4 x^16) on [-1, 1],
//                folded by pi/2 - atan(1/x) outside; error below 0.0012.
//   arcsinv      arctanv(x / sqrt(1 - x^2)) through rsqrtv.
//
// Arguments outside the domains, chosen results (no undefined behaviour):
//   sinv, cosv, tanv  NaN for a NaN or infinite x and for every x whose
//                     quotient by 2*pi is 2^31 or more in magnitude
//                     (|x| >= about 1.35e10), where a float holds no phase
//                     information any more (its spacing exceeds 1024).
//   rsqrtv            +0 gives 2.9726629e19 (bits 0x5FCE451A), which arcsinv
//                     relies on at +-1.  Negative x (-0 included), subnormal
//                     and non-finite x run through the same steps, the
//                     integer step taken modulo 2^32; the result is finite or
//                     NaN but means nothing.
//   arcsinv, arccosv  NaN for |x| > 1 and for NaN.
//
// __arctanv_pre, the arctangent kernel, is public by design: arctanv folds
// onto it, and its name keeps the two underscores of an internal kernel.
#pragma once

#include <cstdint>

// Anonymous structs give the named views; GCC and Clang accept them in
// unions and read any view of the shared storage.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"

typedef union __vec2 {
    struct {
        float x, y;
    };
    float raw[2];  // what is handed to OpenGL as a vec2 uniform
} vec2;

typedef union __vec3 {
    struct {
        float x, y, z;
    };
    struct {
        std::uint8_t r, g, b;  // the first three bytes of the storage (of x)
    };
    float raw[3];
} vec3;

#pragma GCC diagnostic pop

static_assert(sizeof(vec2) == 8 && alignof(vec2) == 4);
static_assert(sizeof(vec3) == 12 && alignof(vec3) == 4);

float sinv(float x);
float cosv(float x);
float tanv(float x);     // sinv(x) / cosv(x); a zero cosine gives inf or NaN
float degrees(float x);  // radians to degrees
float radians(float x);  // degrees to radians

float rsqrtv(float x);          // about 1 / sqrt(x), for positive normal x
float __arctanv_pre(float x);   // arctangent kernel, for x in [-1, 1]
float arctanv(float x);
float arcsinv(float x);         // for x in [-1, 1]
float arccosv(float x);         // for x in [-1, 1]
