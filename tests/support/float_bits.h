// SPDX-License-Identifier: MIT
// A float's bit pattern and back, for comparisons that must hold to the bit
// (a signed zero, a NaN's payload and the last place all count).
//
// Needs nothing but the standard library.
#pragma once

#include <bit>
#include <cstdint>

inline std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }
inline float from_bits(std::uint32_t b) { return std::bit_cast<float>(b); }
