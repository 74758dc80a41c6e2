// SPDX-License-Identifier: MIT
// The closing-range utilities: the values their method fixes, the cases
// repeated subtraction could not finish, and the documented results outside
// the radius domain.
#include "float_bits.h"
#include "gyrel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(closing_range, greatest_common_divisor)
{
    struct {
        std::uint64_t a, b;
        float expected;
    } const cases[] = {
        {12, 18, 6.0f},
        {18, 12, 6.0f},
        {7, 7, 7.0f},
        {1, 2146990000, 1.0f},             // 2e9 subtraction steps by the naive method
        {1000000, 300000, 100000.0f},
        {(1ull << 40) * 3, 1ull << 41, float(1ull << 40)},
        // zero arguments: gcd(a, 0) = a, gcd(0, 0) = 0
        {0, 5, 5.0f},
        {5, 0, 5.0f},
        {0, 0, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(greatest_common_divisor(c.a, c.b), c.expected) << "gcd(" << c.a << ", " << c.b << ")";
}

TEST(closing_range, lowest_common_multiple_and_max_t)
{
    // lcm(0.5, 0.3): 150000000000 becomes 149999992832 in single precision,
    // the quotient by 100000 is 1499999.875 and truncates to 1499999.
    EXPECT_EQ(lowest_common_multiple(0.5f, 0.3f), 1.499999f);
    EXPECT_EQ(bits(lowest_common_multiple(0.5f, 0.2f)), bits(1.0f));
    EXPECT_EQ(lowest_common_multiple(0.2f, 0.5f), 1.0f);
    // both radii at the ends of the domain, found in a few steps
    EXPECT_EQ(lowest_common_multiple(0.000001f, 2146.99f), float(std::uint64_t(2146.99f * 1000000.0f)) / 1e6f);
    // a rolling radius of 0.2 in a fixed one of 0.5 closes after two turns
    EXPECT_EQ(bits(get_max_t(0.2f, 0.5f)), bits(12.566371f));
    // 0.3 in 0.5 closes after three turns, short by the millionth that the
    // lcm above loses: 2pi * 0.000001 / 0.5
    EXPECT_NEAR(get_max_t(0.3f, 0.5f), 2 * M_PI * 3, 2 * M_PI * 0.000001 / 0.5 + 4e-6);
}

TEST(closing_range, outside_the_radius_domain)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // magnitudes: the sign of a radius does not change the range
    EXPECT_EQ(lowest_common_multiple(-0.5f, 0.2f), 1.0f);
    EXPECT_EQ(lowest_common_multiple(0.5f, -0.2f), 1.0f);
    EXPECT_EQ(get_max_t(-0.2f, 0.5f), get_max_t(0.2f, 0.5f));
    // radii that resolve to zero millionths
    EXPECT_EQ(lowest_common_multiple(0.0f, 0.2f), 0.0f);
    EXPECT_EQ(lowest_common_multiple(0.0000001f, 0.2f), 0.0f);
    EXPECT_EQ(lowest_common_multiple(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(get_max_t(0.0f, 0.5f), 0.0f);
    EXPECT_TRUE(std::isnan(get_max_t(0.2f, 0.0f)));
    // radii no count of millionths can hold
    for (float r : {2147.5f, 1e30f, inf, -inf, nan}) {
        EXPECT_TRUE(std::isnan(lowest_common_multiple(r, 0.5f))) << r;
        EXPECT_TRUE(std::isnan(lowest_common_multiple(0.5f, r))) << r;
    }
}

// The largest count of millionths a signed 32-bit integer holds is
// 2^31 - 1; the float radius just below 2^31 millionths is still a radius,
// the next one is not.
TEST(closing_range, the_signed_32_bit_boundary_of_the_millionths)
{
    const float last_fit = 2147.4834f;
    const float first_over = std::nextafter(last_fit, 3000.0f);
    // just the right size: 2147483392 millionths, the float below 2^31
    ASSERT_EQ(last_fit * 1000000.0f, 2147483392.0f) << "the fixture is not at the boundary";
    // one too large: 2^31 millionths exactly
    ASSERT_EQ(first_over * 1000000.0f, 2147483648.0f) << "the fixture is not at the boundary";
    // lcm(2147483392, 1) millionths: the count itself
    EXPECT_EQ(lowest_common_multiple(last_fit, 0.000001f), 2147483392.0f / 1e6f);
    EXPECT_EQ(lowest_common_multiple(0.000001f, last_fit), 2147483392.0f / 1e6f);
    EXPECT_TRUE(std::isnan(lowest_common_multiple(first_over, 0.000001f)));
    EXPECT_TRUE(std::isnan(lowest_common_multiple(0.000001f, first_over)));
    EXPECT_TRUE(std::isnan(lowest_common_multiple(-first_over, 0.5f)));
}

}  // namespace
