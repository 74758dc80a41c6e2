// SPDX-License-Identifier: MIT
// A picture's recipe (recipe.h) in the cases a run of the program reaches
// only with effort: a picture of another size, bytes not yet read, bytes
// above 127, a name that needs escapes, readings of the clock that need
// many digits or few; and the offsets it names, as the data file module
// counts them in a file that ends mid-triple and in a stream whose bytes
// come in pieces.  The remakes themselves run in e2e/recipe_test.cpp.
#include "data_file.h"
#include "recipe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

TEST(recipe, names_what_made_the_frame_and_the_command_that_makes_it_again)
{
    options coloured;
    coloured.colour = rgb_colour{10, 11, 12};
    coloured.background = rgb_colour{0, 0, 0};
    struct {
        const char* label;
        frame_origin origin;
        options opt = {};
        int width = 600, height = 600;
        file_format format = file_format::png;
        std::string recipe;
    } const cases[] = {
        {.label = "another size, the colours, an SVG",
         .origin = {.updated = true, .clock_s = 2},
         .opt = coloured, .width = 800, .height = 450, .format = file_format::svg,
         .recipe = "the clock at 2 s; made again by: gyrel --snapshot=again.svg --at=2 --size=800x450"
                   " --colour=#0a0b0c --background=#000000"},
        {.label = "an empty data file: no bytes read, the shape of three zeros",
         .origin = {.updated = true, .data_name = "empty"},
         .recipe = "the bytes 0x00 0x00 0x00, none read yet, of \"empty\"; made again by:"
                   " printf '\\000\\000\\000' >again.bytes && gyrel --snapshot=again.png --at=1 again.bytes"},
        {.label = "bytes above 127, on the standing clock",
         .origin = {.updated = true, .data_name = "d", .offset = 9, .bytes = {-1, -128, 127}, .standing = true,
                    .moment_s = 0.25},
         .recipe = "the bytes 0xff 0x80 0x7f at offset 9 of \"d\"; made again by:"
                   " printf '\\377\\200\\177' >again.bytes && gyrel --snapshot=again.png --at=0.25 again.bytes"},
        {.label = "a name with a newline, in escapes",
         .origin = {.updated = true, .data_name = "a\nb", .offset = 0, .bytes = {1, 2, 3}},
         .recipe = "the bytes 0x01 0x02 0x03 at offset 0 of \"a\\nb\"; made again by:"
                   " printf '\\001\\002\\003' >again.bytes && gyrel --snapshot=again.png --at=1 again.bytes"},
        {.label = "the starting shape, whatever the mode",
         .origin = {.data_name = "d", .offset = 0, .bytes = {1, 2, 3}},
         .recipe = "the starting shape; made again by: gyrel --snapshot=again.png"},
        {.label = "a reading in fixed digits, never an exponent", .origin = {.updated = true, .clock_s = 1e-7},
         .recipe = "the clock at 0.0000001 s; made again by: gyrel --snapshot=again.png --at=0.0000001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(frame_recipe(c.origin, c.opt, c.width, c.height, c.format), c.recipe);
    }
}

// A watched run's reading is any double: its digits read back as the same
// number, which is what --at then stands the clock at.
TEST(recipe, a_reading_of_the_clock_in_digits_that_make_it_again)
{
    for (double s : {0.1, 8.8, 12.345678901234567, 1234.5000000000002, 86400.00000000001, 3.0e-5}) {
        std::string r = frame_recipe({.updated = true, .clock_s = s}, {}, 600, 600, file_format::png);
        std::size_t at = r.find("--at=");
        ASSERT_NE(at, std::string::npos) << r;
        std::string digits = r.substr(at + 5);
        EXPECT_EQ(digits.find_first_not_of("0123456789."), std::string::npos) << digits;
        EXPECT_EQ(std::strtod(digits.c_str(), nullptr), s) << r;
    }
}

// Where the bytes in file_data[0] came from, as the data file counts it.
TEST(recipe, offsets_of_the_bytes_in_a_file_and_in_a_stream)
{
    std::int8_t bytes[3] = {0, 0, 0};
    {
        SCOPED_TRACE("a file of four bytes: a triple, a short read, then from its start");
        std::FILE* fp = std::tmpfile();
        ASSERT_TRUE(fp);
        std::fputs("abcd", fp);
        std::rewind(fp);
        data_file f{.fp = fp};
        EXPECT_EQ(f.held_from, -1);
        for (long long expected : {0, 3, 0, 3}) {
            read_data_bytes(&f, bytes);
            EXPECT_EQ(f.held_from, expected);
        }
        EXPECT_EQ(bytes[0], 'd');
        std::fclose(fp);
    }
    {
        SCOPED_TRACE("a stream whose bytes come two, three and one at a time");
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        data_file f{.fp = fdopen(ends[0], "r"), .is_stream = true};
        ASSERT_TRUE(f.fp);
        struct {
            const char* written;
            long long held_from;
            int next;
        } const steps[] = {
            {"ab", 0, 2},
            {"cde", 0, 0},  // one byte completes the triple; "de" waits
            {"", 3, 2},
            {"f", 3, 0},
            {"", 3, 0},     // nothing came
        };
        for (const auto& s : steps) {
            const std::string written = s.written;
            ASSERT_EQ(write(ends[1], written.data(), written.size()), ssize_t(written.size()));
            read_data_bytes(&f, bytes);
            EXPECT_EQ(f.held_from, s.held_from) << "after \"" << s.written << "\"";
            EXPECT_EQ(f.next, s.next);
        }
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "def");
        close(ends[1]);
        std::fclose(f.fp);
    }
}

}  // namespace
