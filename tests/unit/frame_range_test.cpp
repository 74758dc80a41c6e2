// SPDX-License-Identifier: MIT
// Which frames a range and a chunk take of a recording's timeline (the
// command line refuses the choices that take none: its own test), and
// that the chunks of any count tile what they cut, in order, in parts a
// frame apart at most.
#include "frame_range.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

std::string describe(const drawn_frames& d)
{
    return "frames " + std::to_string(d.first) + " to " + std::to_string(d.first + d.count - 1);
}

TEST(frame_range, ranges_and_chunks_take_their_frames)
{
    struct {
        const char* label;
        long long timeline;
        std::optional<frame_span> range;
        std::optional<chunk_part> chunk;
        drawn_frames expected;
    } const cases[] = {
        {"nothing chosen: the whole timeline", 300, {}, {}, {0, 300}},
        {"the first N", 300, frame_span{0, 9}, {}, {0, 10}},
        {"A-B, both included", 300, frame_span{10, 19}, {}, {10, 10}},
        {"one frame", 300, frame_span{299, 299}, {}, {299, 1}},
        {"A- to the end", 300, frame_span{250, {}}, {}, {250, 50}},
        {"the last frame to the end", 300, frame_span{299, {}}, {}, {299, 1}},
        // chunks of the whole: 300 in 7 is 42 or 43 a part
        {"the first of seven", 300, {}, chunk_part{1, 7}, {0, 42}},
        {"the second of seven", 300, {}, chunk_part{2, 7}, {42, 43}},
        {"the last of seven", 300, {}, chunk_part{7, 7}, {257, 43}},
        {"one part: the whole", 300, {}, chunk_part{1, 1}, {0, 300}},
        {"a frame a part", 5, {}, chunk_part{3, 5}, {2, 1}},
        // a chunk cuts the range, not the timeline
        {"the second half of 100-199", 300, frame_span{100, 199}, chunk_part{2, 2}, {150, 50}},
        {"the third of 100- in three", 300, frame_span{100, {}}, chunk_part{3, 3}, {233, 67}},
        // the longest timeline, where K x F needs more than 32 bits
        {"the last of a thousand of a day at 240 fps", 20736000, {}, chunk_part{1000, 1000}, {20715264, 20736}},
    };
    for (const auto& c : cases) {
        drawn_frames found = frames_drawn(c.timeline, c.range, c.chunk);
        EXPECT_EQ(found, c.expected) << c.label << ": " << describe(found) << ", expected " << describe(c.expected);
    }
}

// However many parts, the chunks K = 1 ... N of a choice follow one another
// from its first frame to its last, none empty, no two a frame apart.
TEST(frame_range, the_chunks_of_any_count_tile_their_choice)
{
    for (std::optional<frame_span> range : {std::optional<frame_span>{}, std::optional{frame_span{17, 61}}}) {
        drawn_frames whole = frames_drawn(97, range, {});
        for (int n = 1; n <= whole.count; ++n) {
            long long next = whole.first, smallest = whole.count, largest = 0;
            for (int k = 1; k <= n; ++k) {
                drawn_frames part = frames_drawn(97, range, chunk_part{k, n});
                ASSERT_EQ(part.first, next) << k << "/" << n << " does not follow the part before it";
                next += part.count;
                smallest = std::min(smallest, part.count);
                largest = std::max(largest, part.count);
            }
            EXPECT_EQ(next, whole.first + whole.count) << n << " parts end before the choice does";
            EXPECT_LE(largest - smallest, 1) << n << " parts";
            EXPECT_GE(smallest, 1) << n << " parts";
        }
    }
}

}  // namespace
