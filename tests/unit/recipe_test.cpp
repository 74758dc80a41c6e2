// SPDX-License-Identifier: MIT
// A picture's recipe (recipe.h) in the cases a run of the program reaches
// only with effort: a picture of another size, on a scaled display, with
// a pen or a shape, bytes not yet read, bytes above 127, a name that needs
// escapes, readings of the clock that need many digits or few; a
// recording's, with its data file's name as the shell takes it; and the
// offsets it names, as the data file module
// counts them in a file that ends mid-triple and in a stream whose bytes
// come in pieces.  The remakes themselves run in e2e/recipe_test.cpp.
#include "data_file.h"
#include "recipe.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A part of a recording names its frames, and the command that records
// the same part again, its data file one word for the shell whatever its
// name holds.
TEST(recipe, a_part_of_a_recording_names_its_frames_and_how_to_record_them_again)
{
    options plain;
    plain.record_path = "x.mp4";
    plain.frames = frame_span{100, 199};
    options data_file;
    data_file.record_path = "x.webm";
    data_file.data_path = "it's data";
    data_file.at = 7.65;
    data_file.duration = 2;
    data_file.rate = 10;
    data_file.colour = rgb_colour{255, 0, 0};
    data_file.frames = frame_span{5, 9};
    data_file.width = 800;
    data_file.height = 450;
    // the second of three parts of frames 10 to 59: 26 to 42
    options chunked;
    chunked.record_path = "x.mp4";
    chunked.duration = 2;
    chunked.frames = frame_span{10, std::nullopt};
    chunked.chunk = chunk_part{2, 3};
    options control;
    control.record_path = "x.mp4";
    control.data_path = "a\nb's";
    control.frames = frame_span{0, 0};
    struct {
        const char* label;
        const options& opt;
        int width = 600, height = 600;
        file_format format = file_format::mp4;
        std::string recipe;
    } const cases[] = {
        {"the clock, the options' defaults", plain, 600, 600, file_format::mp4,
         "frames 100-199 of a recording of 300: the clock from 0 s, 10 s at 30 fps; made again by: gyrel --headless"
         " --record=again.mp4 --at=0 --duration=10 --rate=30 --frames=100-199"},
        {"a data file with a quote in its name, another size", data_file, 800, 450, file_format::webm,
         "frames 5-9 of a recording of 20: the bytes of \"it's data\" from 7.65 s, 2 s at 10 fps; made again by:"
         " gyrel --headless --record=again.webm --at=7.65 --duration=2 --rate=10 --frames=5-9 --size=800x450"
         " --colour=#ff0000 -- 'it'\\''s data'"},
        {"a chunk of an open range, named by the frames it holds", chunked, 600, 600, file_format::mp4,
         "frames 26-42 of a recording of 60: the clock from 0 s, 2 s at 30 fps; made again by: gyrel --headless"
         " --record=again.mp4 --at=0 --duration=2 --rate=30 --frames=26-42"},
        {"a data file with a newline in its name", control, 600, 600, file_format::mp4,
         "frames 0-0 of a recording of 300: the bytes of \"a\\nb's\" from 0 s, 10 s at 30 fps; made again by:"
         " gyrel --headless --record=again.mp4 --at=0 --duration=10 --rate=30 --frames=0-0 --"
         " \"$(printf '\\141\\012\\142\\047\\163')\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recording_recipe(c.opt, c.width, c.height, c.format), c.recipe) << c.label;
}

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
         .recipe = "the clock at 2 s; made again by: gyrel --headless --snapshot=again.svg --at=2 --size=800x450"
                   " --pen=1 --colour=#0a0b0c --background=#000000"},
        {.label = "an empty data file: no bytes read, the shape of three zeros",
         .origin = {.updated = true, .data_name = "empty"},
         .recipe = "the bytes 0x00 0x00 0x00, none read yet, of \"empty\"; made again by:"
                   " printf '\\000\\000\\000' >again.bytes && gyrel --headless --snapshot=again.png --at=1 again.bytes"},
        {.label = "bytes above 127, on the standing clock",
         .origin = {.updated = true, .data_name = "d", .offset = 9, .bytes = {-1, -128, 127}, .standing = true,
                    .moment_s = 0.25},
         .recipe = "the bytes 0xff 0x80 0x7f at offset 9 of \"d\"; made again by:"
                   " printf '\\377\\200\\177' >again.bytes && gyrel --headless --snapshot=again.png --at=0.25 again.bytes"},
        {.label = "a name with a newline, in escapes",
         .origin = {.updated = true, .data_name = "a\nb", .offset = 0, .bytes = {1, 2, 3}},
         .recipe = "the bytes 0x01 0x02 0x03 at offset 0 of \"a\\nb\"; made again by:"
                   " printf '\\001\\002\\003' >again.bytes && gyrel --headless --snapshot=again.png --at=1 again.bytes"},
        {.label = "the starting shape, whatever the mode",
         .origin = {.data_name = "d", .offset = 0, .bytes = {1, 2, 3}},
         .recipe = "the starting shape; made again by: gyrel --headless --snapshot=again.png"},
        {.label = "a reading in fixed digits, never an exponent", .origin = {.updated = true, .clock_s = 1e-7},
         .recipe = "the clock at 0.0000001 s; made again by: gyrel --headless --snapshot=again.png --at=0.0000001"},
        // The pen is named where the remake at the picture's size would
        // draw with another: it grows with a --size of its own.
        {.label = "a window on a display scaled by 2: its pixels, and its one-pixel points",
         .origin = {}, .width = 1200, .height = 1200,
         .recipe = "the starting shape; made again by: gyrel --headless --snapshot=again.png --size=1200x1200 --pen=1"},
        {.label = "a picture of the size asked for, with the pen it grew to",
         .origin = {}, .opt = [] { options o; o.width = 2400, o.height = 2400; return o; }(), .width = 2400,
         .height = 2400, .recipe = "the starting shape; made again by: gyrel --headless --snapshot=again.png --size=2400x2400"},
        {.label = "full screen, a pen of a fraction of a pixel more",
         .origin = {}, .opt = [] { options o; o.full_screen = true; return o; }(), .width = 1280, .height = 1024,
         .recipe = "the starting shape; made again by: gyrel --headless --snapshot=again.png --size=1280x1024"},
        {.label = "a pen given, and no background",
         .origin = {}, .opt = [] { options o; o.pen = 2.5, o.background_none = true; return o; }(),
         .recipe = "the starting shape; made again by: gyrel --headless --snapshot=again.png --pen=2.5 --background=none"},
        {.label = "the shape the run starts from",
         .origin = {}, .opt = [] { options o; o.shape = curve_shape{0.3f, 0.1f, -0.05f, -1}; return o; }(),
         .recipe = "the shape 0.3,0.1,-0.05,-1; made again by: gyrel --headless --snapshot=again.png"
                   " --shape=0.3,0.1,-0.05,-1"},
        {.label = "the shape without a type, once the clock has moved it",
         .origin = {.updated = true, .clock_s = 3},
         .opt = [] { options o; o.shape = curve_shape{0.3f, 0.1f, 0.05f, std::nullopt}; return o; }(),
         .recipe = "the clock at 3 s; made again by: gyrel --headless --snapshot=again.png --at=3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(frame_recipe(c.origin, c.opt, c.width, c.height, c.format), c.recipe);
    }
}

// A recording's recipe: where its clock starts, how long and how fast,
// the frames chosen, and the data file, named for the shell whatever its
// name holds.
TEST(recipe, a_recording_names_its_timeline_and_its_data_file)
{
    struct {
        const char* label;
        std::vector<const char*> args;
        int width = 600, height = 600;
        file_format format = file_format::mp4;
        std::string recipe;
    } const cases[] = {
        {.label = "the clock, at the defaults", .args = {"--record", "x.mp4"},
         .recipe = "the clock from 0 s, 10 s at 30 fps; made again by: gyrel --headless --record=again.mp4 --at=0"
                   " --duration=10 --rate=30"},
        {.label = "a GIF from a moment, its frames chosen, a shape first, and a size",
         .args = {"--record", "x.gif", "--at", "7.6", "--duration", "2.4", "--rate", "25", "--frames", "10-", "--chunk",
                  "2/3", "--shape", "0.5,0.2,0.1", "--size", "1200x1200"},
         .width = 1200, .height = 1200, .format = file_format::gif,
         .recipe = "frames 26-42 of a recording of 60: the shape 0.5,0.2,0.1, then the clock from 7.6 s, 2.4 s at"
                   " 25 fps; made again by: gyrel --headless --record=again.gif --at=7.6 --duration=2.4 --rate=25"
                   " --frames=26-42 --shape=0.5,0.2,0.1 --size=1200x1200"},
        {.label = "a data file whose name holds a quote",
         .args = {"--record", "x.webm", "--duration", "1", "it's data"}, .format = file_format::webm,
         .recipe = "the bytes of \"it's data\" from 0 s, 1 s at 30 fps; made again by: gyrel --headless"
                   " --record=again.webm --at=0 --duration=1 --rate=30 -- 'it'\\''s data'"},
        {.label = "a data file whose name holds a newline",
         .args = {"--record", "x.apng", "--frames", "0-4", "a\nb"}, .format = file_format::apng,
         .recipe = "frames 0-4 of a recording of 300: the bytes of \"a\\nb\" from 0 s, 10 s at 30 fps; made again"
                   " by: gyrel --headless --record=again.apng --at=0 --duration=10 --rate=30 --frames=0-4 --"
                   " \"$(printf '\\141\\012\\142')\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<char*> argv = {const_cast<char*>("gyrel")};
        for (const char* a : c.args)
            argv.push_back(const_cast<char*>(a));
        command_line parsed = parse_command_line(int(argv.size()), argv.data());
        ASSERT_EQ(parsed.outcome, command_line_outcome::run) << parsed.text;
        std::string recipe = recording_recipe(parsed.opt, c.width, c.height, c.format);
        EXPECT_EQ(recipe, c.recipe);
        // The shell takes the data file's word for the name itself.
        if (parsed.opt.data_path) {
            std::string word = recipe.substr(recipe.find(" -- ") + 4);
            temp_file out;
            std::string command = "printf %s " + word + " >" + out.path;
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            EXPECT_EQ(read_file(out.path), parsed.opt.data_path);
        }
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
