// SPDX-License-Identifier: MIT
// A recording's frames read back: decoded by ffmpeg to RGB, and compared
// pixel by pixel, for the tests of recordings and of their parts.
#pragma once

#include "commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

constexpr int video_side = 600;  // the recorded frames' side, the window's framebuffer, in pixels
constexpr std::size_t video_frame_bytes = std::size_t(video_side) * video_side * 3;

// The file's frames, decoded by ffmpeg to RGB, one string of bytes each.
inline std::vector<std::string> decoded_frames(const std::filesystem::path& file)
{
    command_result r = run_command("ffmpeg -v error -i " + ::quoted(file) + " -f rawvideo -pix_fmt rgb24 -", false);
    std::vector<std::string> frames;
    for (std::size_t at = 0; at + video_frame_bytes <= r.output.size(); at += video_frame_bytes)
        frames.push_back(r.output.substr(at, video_frame_bytes));
    EXPECT_EQ(r.output.size() % video_frame_bytes, 0u)
        << file << " decodes to whole frames of " << video_side << " x " << video_side;
    return frames;
}

// The first pixel where two frames differ, and its colour in each;
// success when they are the same.
inline ::testing::AssertionResult same_frame(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " bytes against " << b.size();
    auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin());
    if (x == a.end())
        return ::testing::AssertionSuccess();
    std::size_t pixel = std::size_t(x - a.begin()) / 3;
    auto rgb = [](const std::string& s, std::size_t p) {
        return std::to_string(std::uint8_t(s[p * 3])) + "," + std::to_string(std::uint8_t(s[p * 3 + 1])) + ","
             + std::to_string(std::uint8_t(s[p * 3 + 2]));
    };
    return ::testing::AssertionFailure() << "pixel (" << pixel % video_side << ", " << pixel / video_side
                                         << ") from the top left is " << rgb(a, pixel) << " against " << rgb(b, pixel);
}
