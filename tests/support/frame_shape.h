// SPDX-License-Identifier: MIT
// What a recorded frame shows: the parameters its compute pass was handed,
// compared as bit patterns (a signed zero, a NaN's payload and the last
// place all count), described in full, and compared with a message that
// names what differs.  And the file-driven update, stated here on its own
// and not taken from the program: what three data bytes make of a frame.
//
// Offers frame_shape and its expected values to the tests of recorded runs;
// needs recording.h (the recorded uniforms) and the math library
// (vector_lib), whose sine and cosine the file-driven update names.
#pragma once

#include "float_bits.h"
#include "recording.h"
#include "vector_lib.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// A frame's parameters; the fields left out of an expected frame are those
// every frame of the file-driven mode shows: type 1, no turn, and 46080
// points in groups of 360.
struct frame_shape {
    float big_r, small_r, d;
    int type = 1;
    float rotation_multiplier = 0.0f, angle_offset = 0.0f;
    unsigned groups = 128;
};

// Equal to the bit.
inline bool operator==(const frame_shape& a, const frame_shape& b)
{
    return bits(a.big_r) == bits(b.big_r) && bits(a.small_r) == bits(b.small_r) && bits(a.d) == bits(b.d)
        && a.type == b.type && bits(a.rotation_multiplier) == bits(b.rotation_multiplier)
        && bits(a.angle_offset) == bits(b.angle_offset) && a.groups == b.groups;
}

// The first frame of every run: the initial shape.
inline constexpr frame_shape initial_frame{.big_r = 0.5f, .small_r = 0.2f, .d = 0.1f};

inline frame_shape shape_of(const frame_uniforms& f)
{
    return {f.big_r, f.small_r, f.d, f.type, f.rotation_multiplier, f.angle_offset, f.groups};
}

// Three bytes of a data file, in the order read.
using byte_triple = std::array<std::uint8_t, 3>;

// What the file-driven update makes of three bytes b, each a signed 8-bit
// angle in radians, in single precision: big_r sinv(b0) * 0.5, small_r
// cosv(b1) * 0.5, d (sinv(b2) * cosv(b2)) * 0.5.
inline frame_shape file_frame(const byte_triple& b)
{
    auto angle = [](std::uint8_t byte) { return float(std::int8_t(byte)); };
    float s = sinv(angle(b[2])), c = cosv(angle(b[2]));
    return {.big_r = sinv(angle(b[0])) * 0.5f, .small_r = cosv(angle(b[1])) * 0.5f, .d = (s * c) * 0.5f};
}

inline std::string describe(const frame_shape& f)
{
    std::ostringstream o;
    // nine significant digits tell any two floats apart
    o << std::setprecision(9) << "big_r " << f.big_r << " small_r " << f.small_r << " d " << f.d << " type "
      << f.type << " rotation_multiplier " << f.rotation_multiplier << " angle_offset " << f.angle_offset
      << " groups " << f.groups;
    return o.str();
}

// for gtest's messages
inline std::ostream& operator<<(std::ostream& o, const frame_shape& f) { return o << describe(f); }

// The recorded frame f shows want.
inline ::testing::AssertionResult shows(const frame_uniforms& f, const frame_shape& want)
{
    if (shape_of(f) == want)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe(shape_of(f)) << ",\n  expected " << describe(want);
}

// Two sequences of frames are the same; a failure lists both side by side.
inline ::testing::AssertionResult same_sequence(const std::vector<frame_shape>& observed,
                                                const std::vector<frame_shape>& expected)
{
    if (observed == expected)
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << "frames in order, observed / expected:";
    for (std::size_t i = 0; i < std::max(observed.size(), expected.size()); ++i)
        failure << "\n  " << i << ": " << (i < observed.size() ? describe(observed[i]) : "-") << "\n   / "
                << (i < expected.size() ? describe(expected[i]) : "-");
    return failure;
}
