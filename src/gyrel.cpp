#include "gyrel.h"

#include <bit>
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
