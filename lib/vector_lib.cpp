// SPDX-License-Identifier: MIT
#include "vector_lib.h"

#include <bit>
#include <limits>

namespace {

// Each constant is pinned by its bit pattern: the results depend on the
// exact single-precision value, not on the decimal that names it.
constexpr float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

constexpr float two_pi = from_bits(0x40C90FDB);          // 6.2831855
constexpr float pi = from_bits(0x40490FDB);              // 3.1415927
constexpr float half_pi = from_bits(0x3FC90FDB);         // 1.5707964
constexpr float three_half_pi = from_bits(0x4096CBE4);   // 4.712389
constexpr float five_pi_sq = from_bits(0x42456461);      // 5 * 3.1415927^2, one unit above the nearest to 5 pi^2
constexpr float four_pi_sq = from_bits(0x421DE9E7);      // 4 * 3.1415927^2, one unit above the nearest to 4 pi^2
constexpr float degrees_factor = from_bits(0x42652EE0);  // 180 / 3.1415927
constexpr float radians_factor = from_bits(0x3C8EFA35);  // 0.017453292

// Arctangent kernel coefficients c1 .. c4 (c0 = 1 starts the sum).
constexpr float arctan_c[4] = {from_bits(0x3EAA707E), from_bits(0xBDAD6C4E), from_bits(0x3D053622),
                               from_bits(0xBBF58855)};

constexpr float quiet_nan = std::numeric_limits<float>::quiet_NaN();

// Largest magnitude of x / 2pi whose truncation fits a signed 32-bit integer
// (exclusive bound; -2^31 itself is treated as out of range too).
constexpr float reduction_limit = 2147483648.0f;

// The quotient of the range reduction can be truncated to int32.  The
// negated comparison also rejects NaN, and infinite x gives an infinite
// quotient.
inline bool reducible(float quotient)
{
    return quotient < reduction_limit && quotient > -reduction_limit;
}

// x - (float(k) * 2pi), k = x / 2pi truncated toward zero; the caller has
// checked that the quotient is reducible.
inline float reduce(float x, float quotient)
{
    std::int32_t k = static_cast<std::int32_t>(quotient);
    return x - (static_cast<float>(k) * two_pi);
}

// Bhaskara I's sine for y in [0, pi].
inline float sine_kernel(float y)
{
    float numerator = (pi - y) * (y * 16.0f);
    float denominator = five_pi_sq - ((y * 4.0f) * (pi - y));
    return numerator / denominator;
}

// Bhaskara I's cosine for y in [-pi/2, pi/2].
inline float cosine_kernel(float y)
{
    return 1.0f - (((y * 20.0f) * y) / (((y * 4.0f) * y) + four_pi_sq));
}

}  // namespace

float sinv(float x)
{
    float quotient = x / two_pi;
    if (!reducible(quotient))
        return quiet_nan;
    if (x >= 0.0f) {
        x = reduce(x, quotient);
        if (x > pi)
            return -sine_kernel(x - pi);
        return sine_kernel(x);
    }
    x = reduce(x, quotient);
    if (x < -pi)
        return sine_kernel(-x - pi);
    return -sine_kernel(-x);
}

float cosv(float x)
{
    if (x < 0.0f)
        x = -x;
    float quotient = x / two_pi;
    if (!reducible(quotient))
        return quiet_nan;
    x = reduce(x, quotient);
    if (x > half_pi && x < three_half_pi)
        return -cosine_kernel(x - pi);
    // Rounding can leave the reduced value at or just above 2pi (first at
    // x = 2224.2476); it folds back by 2pi here like any value past 3pi/2.
    if (x >= three_half_pi)
        return cosine_kernel(x - two_pi);
    return cosine_kernel(x);
}

float tanv(float x) { return sinv(x) / cosv(x); }

float degrees(float x) { return degrees_factor * x; }

float radians(float x) { return radians_factor * x; }

float rsqrtv(float x)
{
    float half = 0.5f * x;
    // The estimate i = 0x5F3759DF - (i >> 1) on the bits of x, with the
    // arithmetic shift of the signed value; the subtraction is done on
    // unsigned bits so that it wraps instead of overflowing for negative x.
    std::int32_t i = std::bit_cast<std::int32_t>(x);
    std::uint32_t estimate = 0x5F3759DFu - static_cast<std::uint32_t>(i >> 1);
    float y = std::bit_cast<float>(estimate);
    y = y * (1.5f - ((y * half) * y));
    y = y * (1.5f - ((y * half) * y));
    return y;
}

float __arctanv_pre(float x)
{
    // The running power is squared after each term: x^2, x^4, x^8, x^16.
    float p = x * x;
    float d = 1.0f;
    for (float c : arctan_c) {
        d = (c * p) + d;
        p = p * p;
    }
    return x / d;
}

float arctanv(float x)
{
    if (x > 1.0f)
        return __arctanv_pre(-1.0f / x) + half_pi;
    if (x < -1.0f)
        return __arctanv_pre(-1.0f / x) - half_pi;
    return __arctanv_pre(x);
}

float arcsinv(float x)
{
    if (!(x >= -1.0f && x <= 1.0f))
        return quiet_nan;
    return arctanv(rsqrtv(1.0f - (x * x)) * x);
}

float arccosv(float x) { return half_pi - arcsinv(x); }
