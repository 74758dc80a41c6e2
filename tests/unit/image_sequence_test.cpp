// SPDX-License-Identifier: MIT
// The names of an image sequence: the one integer conversion a --record
// name may hold, the names it gives by the frame's index on the whole
// timeline, and every other use of "%" refused.
#include "image_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each pattern is parsed once and the resulting name_pattern then serves four indices, so the rows
// check the parse and the formatting together. In the names, %% comes out as a single %, and a %
// conversion may follow a directory that has a dot in it.
TEST(image_sequence, a_pattern_names_each_frame_by_its_index_on_the_timeline)
{
    struct {
        std::string pattern;
        // 123456789012 needs more than 32 bits, and it has 12 digits: %04d and %06d must widen for
        // it rather than cut it, while %018d puts six zeros before it.
        std::vector<std::string> names;  // frames 0, 7, 1234 and 123456789012
    } const cases[] = {
        {"frame%d.png", {"frame0.png", "frame7.png", "frame1234.png", "frame123456789012.png"}},
        {"%04d.png", {"0000.png", "0007.png", "1234.png", "123456789012.png"}},
        {"out/f-%06d.svg", {"out/f-000000.svg", "out/f-000007.svg", "out/f-001234.svg", "out/f-123456789012.svg"}},
        {"a%%b%01d.png", {"a%b0.png", "a%b7.png", "a%b1234.png", "a%b123456789012.png"}},
        {"100%%-%d-%%.png", {"100%-0-%.png", "100%-7-%.png", "100%-1234-%.png", "100%-123456789012-%.png"}},
        {"%018d.png", {"000000000000000000.png", "000000000000000007.png", "000000000000001234.png",
                       "000000123456789012.png"}},
        {"dir.d/%d", {"dir.d/0", "dir.d/7", "dir.d/1234", "dir.d/123456789012"}},
    };
    for (const auto& c : cases) {
        name_pattern p;
        // An assertion that ends the test, since p is formatted below and holds a usable pattern
        // only after a parse that refused nothing.
        ASSERT_EQ(parse_name_pattern(c.pattern, &p), pattern_refusal::none) << c.pattern;
        EXPECT_TRUE(names_a_sequence(c.pattern));
        std::vector<std::string> names;
        // The indices stand in the order of the names column; a change to one needs the same
        // change in every row of the other.
        for (long long k : {0LL, 7LL, 1234LL, 123456789012LL})
            names.push_back(sequence_name(p, k));
        EXPECT_EQ(names, c.names) << c.pattern;
    }
}

TEST(image_sequence, any_other_percent_is_refused)
{
    using r = pattern_refusal;
    // The width's bounds show against the accepted rows above: %01d and %018d pass, %0d, %00d and
    // %019d do not.
    struct {
        const char* name;
        pattern_refusal refusal;
    } const cases[] = {
        // not %d or %0Nd
        {"100%.png", r::not_one_conversion},
        {"frame%.png", r::not_one_conversion},
        {"%s.png", r::not_one_conversion},
        {"%i.png", r::not_one_conversion},
        {"%u.png", r::not_one_conversion},
        {"%x.png", r::not_one_conversion},
        {"%ld.png", r::not_one_conversion},
        {"%5d.png", r::not_one_conversion},
        {"%-4d.png", r::not_one_conversion},
        {"%+d.png", r::not_one_conversion},
        {"% d.png", r::not_one_conversion},
        {"%0d.png", r::not_one_conversion},
        {"%00d.png", r::not_one_conversion},
        {"%019d.png", r::not_one_conversion},
        {"%0123d.png", r::not_one_conversion},
        {"%n.png", r::not_one_conversion},
        {"frame%", r::not_one_conversion},
        {"frame%0", r::not_one_conversion},
        // not exactly one conversion
        {"%d-%d.png", r::not_one_conversion},
        {"%d%04d.png", r::not_one_conversion},
        {"only%%.png", r::not_one_conversion},
        // the number in a directory: the frames would share a name
        {"frames%d/../x.png", r::number_in_directory},
        {"run%02d/frame.png", r::number_in_directory},
    };
    for (const auto& c : cases) {
        name_pattern p;
        EXPECT_EQ(parse_name_pattern(c.name, &p), c.refusal) << c.name;
        // A refused name still counts as a sequence, even only%%.png, whose percent signs are all
        // escaped: any % is enough, and the parse then gives the reason for refusing.
        EXPECT_TRUE(names_a_sequence(c.name)) << c.name;
    }
    EXPECT_FALSE(names_a_sequence("frame.png")) << "a name without % is a single picture";
}

}  // namespace
