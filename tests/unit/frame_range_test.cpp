// SPDX-License-Identifier: MIT
// Which frames a range and a chunk take of a recording's timeline, and
// every choice that takes none refused with its reason; and the chunks of
// any count tile what they cut, in order, in parts one frame apart at most.
#include "frame_range.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

std::string describe(const frame_cut& c)
{
    return "frames " + std::to_string(c.span.first) + " + " + std::to_string(c.span.count) + ", refusal "
         + std::to_string(int(c.refusal));
}

TEST(frame_range, ranges_and_chunks_take_their_frames_or_are_refused)
{
    using r = cut_refusal;
    struct {
        const char* label;
        int timeline;
        std::optional<frames_choice> range;
        std::optional<chunk_choice> chunk;
        frame_cut expected;
    } const cases[] = {
        {"nothing chosen: the whole timeline", 300, {}, {}, {{0, 300}}},
        {"the first N", 300, frames_choice{0, 9}, {}, {{0, 10}}},
        {"A-B, both included", 300, frames_choice{10, 19}, {}, {{10, 10}}},
        {"one frame", 300, frames_choice{299, 299}, {}, {{299, 1}}},
        {"A- to the end", 300, frames_choice{250, {}}, {}, {{250, 50}}},
        {"the last frame to the end", 300, frames_choice{299, {}}, {}, {{299, 1}}},
        // chunks of the whole: 300 in 7 is 42 or 43 a part
        {"the first of seven", 300, {}, chunk_choice{1, 7}, {{0, 42}}},
        {"the second of seven", 300, {}, chunk_choice{2, 7}, {{42, 43}}},
        {"the last of seven", 300, {}, chunk_choice{7, 7}, {{257, 43}}},
        {"one part: the whole", 300, {}, chunk_choice{1, 1}, {{0, 300}}},
        {"a frame a part", 5, {}, chunk_choice{3, 5}, {{2, 1}}},
        // a chunk cuts the range, not the timeline
        {"the second half of 100-199", 300, frames_choice{100, 199}, chunk_choice{2, 2}, {{150, 50}}},
        {"the third of 100- in three", 300, frames_choice{100, {}}, chunk_choice{3, 3}, {{233, 67}}},
        // the longest timeline, where K x F needs more than 32 bits
        {"the last of a thousand of 20736000", 20736000, {}, chunk_choice{1000, 1000}, {{20715264, 20736}}},
        // refused
        {"past the end", 300, frames_choice{0, 300}, {}, {{}, r::range_past_end}},
        {"starting past the end", 300, frames_choice{300, {}}, {}, {{}, r::range_past_end}},
        {"more than there are", 300, frames_choice{0, 999}, {}, {{}, r::range_past_end}},
        {"B before A", 300, frames_choice{20, 10}, {}, {{}, r::range_reversed}},
        {"B before A, both past the end", 300, frames_choice{400, 350}, {}, {{}, r::range_reversed}},
        {"part 0", 300, {}, chunk_choice{0, 4}, {{}, r::chunk_zero}},
        {"part 5 of 4", 300, {}, chunk_choice{5, 4}, {{}, r::chunk_beyond}},
        {"more parts than frames", 3, {}, chunk_choice{1, 4}, {{}, r::chunk_empty}},
        {"more parts than the range's frames", 300, frames_choice{10, 12}, chunk_choice{4, 4}, {{}, r::chunk_empty}},
        {"a bad range before its chunk", 300, frames_choice{0, 300}, chunk_choice{9, 4}, {{}, r::range_past_end}},
    };
    for (const auto& c : cases) {
        frame_cut found = cut_timeline(c.timeline, c.range, c.chunk);
        EXPECT_TRUE(found.span == c.expected.span && found.refusal == c.expected.refusal)
            << c.label << ": " << describe(found) << ", expected " << describe(c.expected);
    }
}

// However many parts, the chunks K = 1 ... N of a choice follow one another
// from its first frame to its last, and no two differ by more than a frame.
TEST(frame_range, the_chunks_of_any_count_tile_their_choice)
{
    for (std::optional<frames_choice> range : {std::optional<frames_choice>{}, std::optional{frames_choice{17, 61}}}) {
        frame_span whole = cut_timeline(97, range, {}).span;
        for (int n = 1; n <= whole.count; ++n) {
            int next = whole.first, smallest = whole.count, largest = 0;
            for (int k = 1; k <= n; ++k) {
                frame_cut part = cut_timeline(97, range, chunk_choice{k, n});
                ASSERT_EQ(part.refusal, cut_refusal::none) << k << "/" << n;
                ASSERT_EQ(part.span.first, next) << k << "/" << n << " does not follow the part before it";
                next += part.span.count;
                smallest = std::min(smallest, part.span.count);
                largest = std::max(largest, part.span.count);
            }
            EXPECT_EQ(next, whole.first + whole.count) << n << " parts end before the choice does";
            EXPECT_LE(largest - smallest, 1) << n << " parts";
            EXPECT_GE(smallest, 1) << n << " parts";
        }
    }
}

}  // namespace
