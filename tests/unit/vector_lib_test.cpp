// SPDX-License-Identifier: MIT
// The math library against the values its methods fix (bit patterns where
// they are known) and against double-precision libm.
#include "float_bits.h"
#include "vector_lib.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

std::string show(float f)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g (0x%08X)", double(f), bits(f));
    return buf;
}

using fn = float (*)(float);

// Values the methods fix exactly: compared bit for bit.
TEST(vector_lib, exact_values)
{
    struct {
        const char* label;
        fn f;
        float x;
        std::uint32_t expected;
    } const cases[] = {
        {"sinv(0)", sinv, 0.0f, bits(0.0f)},
        {"sinv(pi/2)", sinv, from_bits(0x3FC90FDB), bits(1.0f)},
        {"cosv(0)", cosv, 0.0f, bits(1.0f)},
        {"cosv(pi/2)", cosv, from_bits(0x3FC90FDB), bits(0.0f)},
        {"cosv(pi)", cosv, from_bits(0x40490FDB), bits(-1.0f)},
        // reduction leaves 6.283203, just above 2pi, folded back by 2pi
        {"cosv(2224.2476)", cosv, 2224.2476f, bits(1.0f)},
        {"sinv(2pi) reduces to exactly zero", sinv, from_bits(0x40C90FDB), bits(0.0f)},
        {"sinv(-2pi) gives +0 as well", sinv, -from_bits(0x40C90FDB), bits(0.0f)},
        {"degrees(32pi)", degrees, from_bits(0x42C90FDB), bits(5760.0f)},
        {"degrees(1)", degrees, 1.0f, 0x42652EE0},
        {"radians(1)", radians, 1.0f, 0x3C8EFA35},
        {"rsqrtv(0)", rsqrtv, 0.0f, 0x5FCE451A},
        {"arctanv(0)", arctanv, 0.0f, bits(0.0f)},
        {"arcsinv(1)", arcsinv, 1.0f, 0x3FC90FDB},
        {"arcsinv(-1)", arcsinv, -1.0f, bits(-from_bits(0x3FC90FDB))},
        {"arccosv(1)", arccosv, 1.0f, bits(0.0f)},
        {"arccosv(-1)", arccosv, -1.0f, 0x40490FDB},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bits(c.f(c.x)), c.expected)
            << c.label << ": got " << show(c.f(c.x)) << ", expected " << show(from_bits(c.expected));
}

// Values known to a given number of decimals: the tolerance is half a unit
// of the last decimal plus one float step at that magnitude.
TEST(vector_lib, known_decimals)
{
    struct {
        const char* label;
        fn f;
        float x;
        double expected;
        double tolerance;
    } const cases[] = {
        // reduced values exactly 3pi/2
        {"cosv(3pi/2)", cosv, 4.712389f, 0.0, 1e-6},
        {"cosv(7.5pi)", cosv, 23.561945f, 0.0, 1e-6},
        {"cosv(9.5pi)", cosv, 29.845131f, 0.0, 1e-6},
        {"sinv(1)", sinv, 1.0f, 0.840218, 5e-7 + 6e-8},
        {"cosv(1)", cosv, 1.0f, 0.540002, 5e-7 + 6e-8},
        {"rsqrtv(1)", rsqrtv, 1.0f, 0.9999956, 5e-8 + 6e-8},
        {"rsqrtv(4)", rsqrtv, 4.0f, 0.4999978, 5e-8 + 3e-8},
        {"rsqrtv(2)", rsqrtv, 2.0f, 0.7071066, 5e-8 + 6e-8},
        {"arctanv(1)", arctanv, 1.0f, 0.7853981, 5e-8 + 6e-8},
        {"arctanv(0.5)", arctanv, 0.5f, 0.4637974, 5e-8 + 3e-8},
        {"arcsinv(0.5)", arcsinv, 0.5f, 0.5239324, 5e-8 + 6e-8},
        {"arccosv(0.5)", arccosv, 0.5f, 1.0468640, 5e-8 + 1.2e-7},
        {"tanv(pi/4)", tanv, 0.78539819f, 1.0, 0.002},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.f(c.x), c.expected, c.tolerance) << c.label << ": got " << show(c.f(c.x));
}

// Arguments outside the domains have the results the header documents.
TEST(vector_lib, outside_the_domains)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 2^31 * 2pi: the first magnitudes whose quotient no longer fits int32
    const float too_large = 1.35e10f;
    const float largest_reducible = 1.349e10f;
    for (float x : {inf, -inf, nan, too_large, -too_large, 3.0e38f}) {
        EXPECT_TRUE(std::isnan(sinv(x))) << "sinv(" << x << ")";
        EXPECT_TRUE(std::isnan(cosv(x))) << "cosv(" << x << ")";
        EXPECT_TRUE(std::isnan(tanv(x))) << "tanv(" << x << ")";
    }
    EXPECT_FALSE(std::isnan(sinv(largest_reducible)));
    EXPECT_FALSE(std::isnan(cosv(-largest_reducible)));

    for (float x : {1.0000001f, -1.0000001f, 2.0f, inf, nan}) {
        EXPECT_TRUE(std::isnan(arcsinv(x))) << "arcsinv(" << x << ")";
        EXPECT_TRUE(std::isnan(arccosv(x))) << "arccosv(" << x << ")";
    }
    // arctanv is defined everywhere; the infinities fold to +-pi/2
    EXPECT_EQ(bits(arctanv(inf)), 0x3FC90FDBu);
    EXPECT_EQ(bits(arctanv(-inf)), bits(-from_bits(0x3FC90FDB)));
    // rsqrtv of negative, subnormal and non-finite input: defined, no trap
    for (float x : {-0.0f, -1.0f, -inf, inf, 1e-45f, nan})
        (void)rsqrtv(x);
}

// The reduction's edge, exactly: the smallest float whose single-precision
// quotient by 2pi reaches 2^31, and the float just inside it.  Both signs
// must agree, so that sinv stays odd and cosv even up to the edge.
TEST(vector_lib, reduction_edge_on_both_sides)
{
    const float two_pi = from_bits(0x40C90FDB);
    float edge = 1.3e10f;
    while (edge / two_pi < 2147483648.0f)
        edge = std::nextafter(edge, INFINITY);
    const float inside = std::nextafter(edge, 0.0f);
    ASSERT_LT(inside / two_pi, 2147483648.0f);

    struct {
        const char* label;
        float x;
        bool nan;
    } const cases[] = {
        {"at the edge", edge, true},
        {"at the edge, negative", -edge, true},
        {"just inside", inside, false},
        {"just inside, negative", -inside, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + ", x = " + show(c.x));
        EXPECT_EQ(std::isnan(sinv(c.x)), c.nan) << show(sinv(c.x));
        EXPECT_EQ(std::isnan(cosv(c.x)), c.nan) << show(cosv(c.x));
        EXPECT_EQ(std::isnan(tanv(c.x)), c.nan) << show(tanv(c.x));
    }
    // the float spacing here is 1024, a multiple of 2pi's spacing, so the
    // reduced value is exactly zero: +0 either way, as anywhere it is zero
    float s = sinv(inside), sn = sinv(-inside);
    EXPECT_TRUE(bits(sn) == bits(-s) || (bits(s) == 0 && bits(sn) == 0)) << show(s) << " and " << show(sn);
    EXPECT_EQ(bits(cosv(-inside)), bits(cosv(inside)));
}

// Worst error of f against the double-precision reference over n evenly
// spaced arguments in [-limit, limit].
double worst_error(fn f, double (*reference)(double), double limit, int n, double* at)
{
    double worst = 0;
    for (int i = 0; i <= n; ++i) {
        float x = float(-limit + 2.0 * limit * i / n);
        double e = std::fabs(double(f(x)) - reference(double(x)));
        if (e > worst) {
            worst = e;
            *at = x;
        }
    }
    return worst;
}

TEST(vector_lib, sine_and_cosine_error_bounds)
{
    struct {
        double limit;
        double bound;
        int samples;
    } const cases[] = {
        {100, 0.00164, 2000000},
        {2000, 0.00175, 4000000},
        {10000, 0.0024, 4000000},
    };
    for (const auto& c : cases) {
        double at = 0;
        double e = worst_error(sinv, std::sin, c.limit, c.samples, &at);
        EXPECT_LT(e, c.bound) << "sinv over |x| <= " << c.limit << ", worst at " << at;
        e = worst_error(cosv, std::cos, c.limit, c.samples, &at);
        EXPECT_LT(e, c.bound) << "cosv over |x| <= " << c.limit << ", worst at " << at;
    }
}

// Every n-th bit pattern of the non-negative finite floats, plus the last.
template <class Body>
void for_stepped_floats(std::uint32_t first, std::uint32_t last, std::uint32_t stride, Body body)
{
    for (std::uint64_t b = first; b <= last; b += stride)
        body(from_bits(std::uint32_t(b)));
    body(from_bits(last));
}

TEST(vector_lib, symmetry_under_negation)
{
    for_stepped_floats(0, 0x7F7FFFFF, 997, [](float x) {
        float c = cosv(x), cn = cosv(-x);
        // NaN results (beyond the reducible range) compare by NaN-ness
        if (std::isnan(c)) {
            ASSERT_TRUE(std::isnan(cn)) << "cosv(" << show(-x) << ")";
            return;
        }
        ASSERT_EQ(bits(cn), bits(c)) << "cosv at x = " << show(x);
        float s = sinv(x), sn = sinv(-x);
        // a non-zero x whose reduced value is exactly zero gives +0 both ways
        bool both_plus_zero = bits(s) == 0 && bits(sn) == 0;
        ASSERT_TRUE(bits(sn) == bits(-s) || both_plus_zero)
            << "sinv at x = " << show(x) << ": " << show(s) << " and " << show(sn);
    });
    EXPECT_EQ(bits(sinv(-0.0f)), bits(-0.0f));
}

TEST(vector_lib, rsqrtv_relative_error_over_positive_normals)
{
    double worst = 0;
    float worst_at = 0;
    // smallest positive normal up to the largest finite float
    for_stepped_floats(0x00800000, 0x7F7FFFFF, 1009, [&](float x) {
        double e = std::fabs(double(rsqrtv(x)) * std::sqrt(double(x)) - 1.0);
        if (e > worst) {
            worst = e;
            worst_at = x;
        }
    });
    EXPECT_LT(worst, 5e-6) << "worst at " << show(worst_at);
    // the largest error is known to sit near 3.7309036
    EXPECT_NEAR(std::fabs(double(rsqrtv(3.7309036f)) * std::sqrt(3.7309036) - 1.0), 4.73e-6, 0.01e-6);
}

TEST(vector_lib, arctangent_error_and_oddness_over_all_floats)
{
    double worst = 0;
    float worst_at = 0;
    for_stepped_floats(0, 0x7F800000, 503, [&](float x) {
        float a = arctanv(x);
        ASSERT_EQ(bits(arctanv(-x)), bits(-a)) << "arctanv is odd, at " << show(x);
        double e = std::fabs(double(a) - std::atan(double(x)));
        if (e > worst) {
            worst = e;
            worst_at = x;
        }
    });
    EXPECT_LT(worst, 0.0012) << "worst at " << show(worst_at);
}

TEST(vector_lib, inverse_sine_and_cosine_over_their_domain)
{
    // arcsinv = arctanv(x / sqrt(1 - x^2)): its error is that of arctanv
    // plus what rsqrtv adds, which is smallest where the argument is large.
    for (int i = -100000; i <= 100000; ++i) {
        float x = float(i / 100000.0);
        ASSERT_NEAR(arcsinv(x), std::asin(double(x)), 0.0013) << "arcsinv at " << show(x);
        ASSERT_NEAR(arccosv(x), std::acos(double(x)), 0.0013) << "arccosv at " << show(x);
    }
}

// A second evaluation of the written methods, in double precision with every
// intermediate result rounded to single precision on its own (exact for +,
// -, *, /: a double holds more than twice a float's digits).  It shares no
// code with the library, and differs from it wherever the library's build
// has fused or reordered an operation.
namespace reference {

float r(double v) { return float(v); }
const double two_pi = from_bits(0x40C90FDB), pi = from_bits(0x40490FDB), half_pi = from_bits(0x3FC90FDB),
             three_half_pi = from_bits(0x4096CBE4), five_pi_sq = from_bits(0x42456461),
             four_pi_sq = from_bits(0x421DE9E7);

float reduce(float x)
{
    std::int32_t k = std::int32_t(r(x / two_pi));
    return r(x - double(r(double(r(double(k))) * two_pi)));
}
float s_kernel(float y)
{
    float num = r(double(r(pi - y)) * r(y * 16.0));
    float den = r(five_pi_sq - double(r(double(r(y * 4.0)) * r(pi - y))));
    return r(double(num) / den);
}
float c_kernel(float y) { return r(1.0 - double(r(double(r(double(r(y * 20.0)) * y)) / r(double(r(double(r(y * 4.0)) * y)) + four_pi_sq)))); }

float sinv(float x)
{
    if (x >= 0) {
        x = reduce(x);
        return x > pi ? -s_kernel(r(x - pi)) : s_kernel(x);
    }
    x = reduce(x);
    return x < -pi ? s_kernel(r(-double(x) - pi)) : -s_kernel(-x);
}

float cosv(float x)
{
    x = reduce(x < 0 ? -x : x);
    if (x > half_pi && x < three_half_pi)
        return -c_kernel(r(x - pi));
    return x >= three_half_pi ? c_kernel(r(x - two_pi)) : c_kernel(x);
}

float rsqrtv(float x)
{
    float half = r(0.5 * x);
    float y = from_bits(std::uint32_t(0x5F3759DF - (std::int64_t(std::bit_cast<std::int32_t>(x)) >> 1)));
    for (int step = 0; step < 2; ++step)
        y = r(double(y) * r(1.5 - double(r(double(r(double(y) * half)) * y))));
    return y;
}

float arctanv(float x)
{
    const std::uint32_t c[4] = {0x3EAA707E, 0xBDAD6C4E, 0x3D053622, 0xBBF58855};
    float a = x > 1 || x < -1 ? r(-1.0 / x) : x;
    float p = r(double(a) * a), d = 1;
    for (std::uint32_t cb : c) {
        d = r(double(r(double(from_bits(cb)) * p)) + d);
        p = r(double(p) * p);
    }
    float k = r(double(a) / d);
    return x > 1 ? r(k + half_pi) : x < -1 ? r(k - half_pi) : k;
}

}  // namespace reference

TEST(vector_lib, every_operation_rounds_on_its_own)
{
    struct {
        const char* name;
        fn library;
        fn independent;
        float limit;
        bool negative_arguments;  // false: rsqrtv gives x < 0 no meaning
    } const cases[] = {
        {"sinv", sinv, reference::sinv, 10000.0f, true},
        {"cosv", cosv, reference::cosv, 10000.0f, true},
        {"rsqrtv", rsqrtv, reference::rsqrtv, 1e30f, false},
        {"arctanv", arctanv, reference::arctanv, 1e30f, true},
    };
    for (const auto& c : cases) {
        int mismatches = 0;
        float first = 0;
        for_stepped_floats(0, bits(c.limit), 4099, [&](float x) {
            for (float v : {x, -x}) {
                if (v < 0 && !c.negative_arguments)
                    continue;
                if (bits(c.library(v)) != bits(c.independent(v)) && mismatches++ == 0)
                    first = v;
            }
        });
        EXPECT_EQ(mismatches, 0) << c.name << " first differs at " << show(first) << ": library "
                                 << show(c.library(first)) << ", per-operation " << show(c.independent(first));
    }
}

TEST(vector_lib, vector_views_share_storage)
{
    vec2 v{};
    v.x = 1.5f;
    v.y = -2.0f;
    EXPECT_EQ(v.raw[0], 1.5f);
    EXPECT_EQ(v.raw[1], -2.0f);

    vec3 c{};
    c.x = 255.0f;  // bits 0x437F0000, little-endian bytes 00 00 7F 43
    c.y = 7.0f;
    c.z = 8.0f;
    EXPECT_EQ(c.raw[1], 7.0f);
    EXPECT_EQ(c.raw[2], 8.0f);
    EXPECT_EQ(c.r, 0x00);
    EXPECT_EQ(c.g, 0x00);
    EXPECT_EQ(c.b, 0x7F);
}

}  // namespace
