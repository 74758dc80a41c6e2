// SPDX-License-Identifier: MIT
// Pen and paper, and the recipe every picture carries: --colour and
// --background in the window, a PNG and an SVG; the recipe in a PNG's
// text chunks, an SVG's title, description and metadata, --info's line
// and the S key's, and the remake it names run as it stands, through the
// shell, with the built program as "gyrel".  The parsing of colours is
// command_line_test.cpp's; the plain run's GL calls, and --colour's own,
// gl_calls_test.cpp's.
#include "commands.h"
#include "e2e_common.h"
#include "png_file.h"
#include "recording.h"
#include "temp_files.h"
#include "version.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Every pixel either the background or the curve's colour (the points are
// drawn without blending), some of them the curve's; the first that is
// neither otherwise.
::testing::AssertionResult drawn_in(const rgb_image& img, colour background, colour curve)
{
    int lit = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const std::uint8_t* px = img.at(x, y);
            if (near_colour(px, curve))
                ++lit;
            else if (!near_colour(px, background))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << describe_pixel(px)
                                                     << ", neither " << describe(background) << " nor " << describe(curve);
        }
    if (lit < 100)
        return ::testing::AssertionFailure() << "only " << lit << " pixels of the curve's colour " << describe(curve);
    return ::testing::AssertionSuccess();
}

// An SVG rendered with smooth edges: every pixel a mix of the background
// and the curve's colour (the three channels in the same proportion, to a
// few steps), the background at the corners, some pixels mostly curve.
::testing::AssertionResult rendered_in(const rgb_image& img, colour background, colour curve)
{
    const int bg[3] = {background.r, background.g, background.b}, fg[3] = {curve.r, curve.g, curve.b};
    double most = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const std::uint8_t* px = img.at(x, y);
            int c = 0;
            for (int k = 1; k < 3; ++k)
                c = std::abs(fg[k] - bg[k]) > std::abs(fg[c] - bg[c]) ? k : c;
            double share = double(px[c] - bg[c]) / double(fg[c] - bg[c]);
            for (int k = 0; k < 3; ++k)
                if (std::abs(px[k] - (bg[k] + share * (fg[k] - bg[k]))) > 2 * channel_tolerance)
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                         << describe_pixel(px) << ", no mix of " << describe(background)
                                                         << " and " << describe(curve);
            most = std::max(most, share);
        }
    if (!near_colour(img.at(0, 0), background))
        return ::testing::AssertionFailure() << "corner " << describe_pixel(img.at(0, 0));
    if (most < 0.75)
        return ::testing::AssertionFailure() << "no pixel more than " << most << " curve";
    return ::testing::AssertionSuccess();
}

std::string svg_value(const fs::path& svg, const std::string& path) { return xml_value(svg, "/" + xml_element("svg") + path); }

std::string stroke_of(const fs::path& svg) { return svg_value(svg, "/" + xml_element("g") + "[@id='curve']/@stroke"); }

std::string paper_of(const fs::path& svg)
{
    return svg_value(svg, "/" + xml_element("g") + "[@id='background']/" + xml_element("rect") + "/@fill");
}

rgb_image rendered(const fs::path& svg)
{
    fs::path out = svg;
    out.replace_extension(".rendered.png");
    command_result r = run_command("rsvg-convert " + quoted(svg) + " -o " + quoted(out));
    EXPECT_EQ(r.status, 0) << r.output;
    return read_png(out.string()).rgb();
}

// Colours as named on the command line and as the pictures hold them: the
// window and a PNG in exactly these, an SVG's stroke and paper, and its
// rendering mixes of the two.  Without the options, the SVG names the
// colours the window shows.
TEST(e2e_colours, in_the_window_a_png_and_an_svg)
{
    ASSERT_TRUE(have_command("rsvg-convert")) << "rsvg-convert is missing: scripts/setup installs librsvg2-bin";
    temp_dir dir;
    std::string data = dir.file("data", "\x12\x34\x56");
    struct {
        const char* label;
        std::vector<std::string> options;
        colour background, curve;
        const char* paper;
        const char* stroke;
    } const cases[] = {
        {"a code and a name", {"--colour", "#3c9", "--background=navy"}, {0, 0, 128}, {0x33, 0xcc, 0x99}, "#000080",
         "#33cc99"},
        {"dark on white", {"--background", "White", "--colour", "#102030"}, {255, 255, 255}, {0x10, 0x20, 0x30},
         "#ffffff", "#102030"},
        {"the colours of a plain run", {}, clear_colour, point_colour, "#1a1a1a", "#ffc759"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> args = c.options;
        args.push_back(data);
        {
            SCOPED_TRACE("the window");
            temp_file record;
            running_gyrel r;
            ASSERT_TRUE(start_with_window(r, launch{.args = args, .env = recorder_env(GYREL_RECORDER, record.path)}));
            // From the second frame on the window shows the file's shape.
            ASSERT_TRUE(wait_for_dispatches(record.path, 3)) << "frames stopped at " << count_dispatches(record.path);
            EXPECT_TRUE(drawn_in(read_window(r.dpy, r.window), c.background, c.curve));
            EXPECT_TRUE(expect_exit(close_gyrel(r), 0, "", ""));
        }
        const fs::path png = dir.path / "shot.png", svg = dir.path / "shot.svg";
        for (const fs::path& out : {png, svg}) {
            std::vector<std::string> shot = {"--snapshot", out.string(), "--at", "1"};
            shot.insert(shot.end(), args.begin(), args.end());
            EXPECT_TRUE(expect_exit(run_to_its_end(launch{.args = shot}), 0, "", "")) << out;
        }
        EXPECT_TRUE(drawn_in(read_png(png.string()).rgb(), c.background, c.curve)) << "the PNG";
        EXPECT_EQ(paper_of(svg), c.paper);
        EXPECT_EQ(stroke_of(svg), c.stroke);
        EXPECT_TRUE(rendered_in(rendered(svg), c.background, c.curve)) << "the SVG rendered";
    }
}

// A colour that is none: one line naming it, status 1, before any window
// (there is no display to open one on).
TEST(e2e_colours, a_colour_that_is_none_ends_the_run_before_any_window)
{
    struct {
        std::vector<std::string> args;
        std::string err;
    } const cases[] = {
        {{"--colour", "#12345"}, "gyrel: invalid --colour '#12345': not #RRGGBB, #RGB or a colour's name (see gyrel --help)\n"},
        {{"--background=teal"}, "gyrel: invalid --background 'teal': not #RRGGBB, #RGB or a colour's name (see gyrel --help)\n"},
        {{"--snapshot", "x.png", "--background", "#fff", "--colour", "rgb(1,2,3)"},
         "gyrel: invalid --colour 'rgb(1,2,3)': not #RRGGBB, #RGB or a colour's name (see gyrel --help)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        EXPECT_TRUE(expect_exit(run_to_its_end(launch{.args = c.args, .env = {"DISPLAY", "WAYLAND_DISPLAY"}}), 1, "", c.err));
    }
}

// The lines a run wrote on standard output.
std::vector<std::string> lines_of(const std::string& out)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The remake a recipe names, run as it stands with /bin/sh in a directory
// of its own (with the project's shaders, which the built program reads
// from where it runs), the built program standing for "gyrel" on the PATH;
// the path of the picture it made.
struct remake {
    temp_dir dir;
    fs::path picture;
    ::testing::AssertionResult made = ::testing::AssertionFailure();

    remake(const std::string& recipe, const char* extension)
    {
        fs::create_directory_symlink(fs::path(source_dir()) / "shaders", dir.path / "shaders");
        fs::create_directory(dir.path / "bin");
        fs::create_symlink(gyrel_binary(), dir.path / "bin" / "gyrel");
        const std::string marker = "; made again by: ";
        std::size_t at = recipe.find(marker);
        if (at == std::string::npos) {
            made = ::testing::AssertionFailure() << "no remake in " << recipe;
            return;
        }
        std::string command = recipe.substr(at + marker.size());
        const char* path = std::getenv("PATH");
        run_result r = run_to_its_end(launch{.args = {"-c", command}, .cwd = dir.path.string(),
                                             .env = {"PATH=" + (dir.path / "bin").string() + ":" + (path ? path : "")},
                                             .binary = "/bin/sh"});
        picture = dir.path / (std::string("again.") + extension);
        made = expect_exit(r, 0, "", "");
        if (made && !fs::exists(picture))
            made = ::testing::AssertionFailure() << command << " made no " << picture;
    }
};

// A snapshot's recipe: in the PNG's text chunks (Software, and the recipe
// as Description), as --info prints it, and in the SVG's title,
// description and metadata; run, it makes the same picture again, to the
// bit.  On the standing clock that is the same file, notes and all; from a
// data file, the same pixels through a file of the three bytes.
TEST(e2e_recipes, a_snapshot_carries_the_recipe_that_makes_it_again)
{
    temp_dir dir;
    const std::string data = dir.file("some data", "a7Q\x01\x01\x01");
    struct {
        const char* label;
        std::vector<std::string> args;  // after --snapshot FILE
        std::string recipe;             // for a PNG
        bool same_file;                 // the remake's file is the same to the byte
    } const cases[] = {
        {"the clock at a moment, with colours", {"--at", "5.3", "--colour", "orange", "--background", "#fff"},
         "the clock at 5.3 s; made again by: gyrel --snapshot=again.png --at=5.3 --colour=#ffa500 --background=#ffffff",
         true},
        {"the starting shape", {}, "the starting shape; made again by: gyrel --snapshot=again.png", true},
        {"a data file's first bytes", {"--at=2.5", data},
         "the bytes 0x61 0x37 0x51 at offset 0 of \"" + data
             + "\"; made again by: printf '\\141\\067\\121' >again.bytes && gyrel --snapshot=again.png --at=2.5 again.bytes",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char* extension : {"png", "svg"}) {
            SCOPED_TRACE(extension);
            const fs::path shot = dir.path / (std::string("shot.") + extension);
            std::vector<std::string> args = {"--snapshot", shot.string(), "--info"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            run_result r = run_to_its_end(launch{.args = args});
            ASSERT_TRUE(expect_exit(r, 0, r.out, ""));
            std::string recipe = c.recipe;
            if (std::string(extension) == "svg")
                recipe.replace(recipe.find("again.png"), 9, "again.svg");
            std::vector<std::string> out = lines_of(r.out);
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(out.back(), "recipe = " + recipe) << "--info's last line";

            if (std::string(extension) == "png") {
                png_picture png = read_png(shot.string());
                ASSERT_TRUE(png.read);
                EXPECT_EQ(png.text("Software"), "gyrel " GYREL_VERSION);
                EXPECT_EQ(png.text("Description"), recipe);
                EXPECT_EQ(png.text_chunk_types, (std::vector<std::string>{"tEXt", "tEXt"}));
            } else {
                const std::string metadata = "/" + xml_element("metadata") + "//";
                EXPECT_EQ(svg_value(shot, "/" + xml_element("title")), "gyrel " GYREL_VERSION);
                EXPECT_EQ(svg_value(shot, "/" + xml_element("desc")), recipe);
                EXPECT_EQ(svg_value(shot, metadata + xml_element("description")), recipe);
                EXPECT_EQ(svg_value(shot, metadata + xml_element("CreatorTool")), "gyrel " GYREL_VERSION);
            }

            remake again(recipe, extension);
            ASSERT_TRUE(again.made);
            if (c.same_file) {
                EXPECT_TRUE(read_file(again.picture) == read_file(shot)) << "the remake differs from the picture";
            }
            if (std::string(extension) == "png")
                EXPECT_TRUE(same_picture(read_png(again.picture.string()).rgb(), read_png(shot.string()).rgb()));
            else
                EXPECT_EQ(svg_value(again.picture, "/" + xml_element("g") + "[@id='curve']/" + xml_element("path") + "/@d"),
                          svg_value(shot, "/" + xml_element("g") + "[@id='curve']/" + xml_element("path") + "/@d"))
                    << "the same lines";
        }
    }
}

// The S key's line is the saved path and the frame's recipe, which the
// PNG holds too.  A data file names the bytes its frame shows and where
// they stand in the file, and the remake through them is the same
// picture to the bit; a name that is not ASCII makes the Description an
// iTXt chunk (UTF-8), not tEXt (Latin-1).
TEST(e2e_recipes, the_s_key_prints_the_recipe_its_picture_holds)
{
    temp_dir dir;
    fs::create_directory_symlink(fs::path(source_dir()) / "shaders", dir.path / "shaders");
    // Two shapes in turn: a cloud at offset 0, a star at offset 3.
    const std::string data = dir.file("d\xc3\xa4ta", "a7Q\x01\x01\x01");
    running_gyrel r;
    ASSERT_TRUE(start_with_window(r, launch{.args = {data}, .cwd = dir.path.string()}));
    // Past the first frame, which shows the starting shape.
    EXPECT_TRUE(wait_for_new_frames(r, 2));
    constexpr int presses = 2;
    for (int i = 0; i < presses; ++i) {
        ASSERT_TRUE(send_key(r.dpy, r.window, "s"));
        EXPECT_TRUE(wait_for_new_frames(r, 2));
    }
    wait_until([&] { return lines_of(read_file(r.proc.out_path)).size() >= std::size_t(presses); }, window_timeout_s);
    run_result res = close_gyrel(r);
    EXPECT_TRUE(expect_exit(res, 0, res.out, ""));
    std::vector<std::string> out = lines_of(res.out);
    ASSERT_EQ(out.size(), std::size_t(presses)) << res.out;
    for (const std::string& line : out) {
        SCOPED_TRACE(line);
        saved_frame_line saved = split_saved_line(line);
        png_picture png = read_png(saved.path);
        ASSERT_TRUE(png.read);
        EXPECT_EQ(png.text("Description"), saved.recipe);
        EXPECT_EQ(png.text_chunk_types, (std::vector<std::string>{"tEXt", "iTXt"}));
        const std::string of_the_file = " of \"" + data + "\"; made again by: printf '";
        bool cloud = saved.recipe.rfind("the bytes 0x61 0x37 0x51 at offset 0" + of_the_file + "\\141\\067\\121' ", 0) == 0;
        bool star = saved.recipe.rfind("the bytes 0x01 0x01 0x01 at offset 3" + of_the_file + "\\001\\001\\001' ", 0) == 0;
        EXPECT_TRUE(cloud || star) << saved.recipe;
        remake again(saved.recipe, "png");
        ASSERT_TRUE(again.made);
        EXPECT_TRUE(same_picture(read_png(again.picture.string()).rgb(), png.rgb()));
    }
}

// In a watched run the clock moves while the update reads it (five times,
// within a few microseconds, unless the machine takes the processor away
// between two readings): the S key's recipe names the first reading, and
// its remake on the standing clock is the same curve.  Each lit pixel of
// one picture has a lit pixel of the other at most a pixel away: a
// reading a few milliseconds late moves the curve by a fraction of one.
TEST(e2e_recipes, the_s_key_in_a_watched_clock_run_names_the_moment)
{
    temp_dir dir;
    fs::create_directory_symlink(fs::path(source_dir()) / "shaders", dir.path / "shaders");
    running_gyrel r;
    ASSERT_TRUE(start_with_window(r, launch{.cwd = dir.path.string()}));
    EXPECT_TRUE(wait_for_new_frames(r, 3));
    ASSERT_TRUE(send_key(r.dpy, r.window, "s"));
    EXPECT_TRUE(wait_for_output_line(r.proc));
    run_result res = close_gyrel(r);
    EXPECT_TRUE(expect_exit(res, 0, res.out, ""));
    saved_frame_line saved = split_saved_line(lines_of(res.out).at(0));
    ASSERT_EQ(saved.recipe.rfind("the clock at ", 0), 0u) << saved.recipe;
    remake again(saved.recipe, "png");
    ASSERT_TRUE(again.made);
    rgb_image a = read_png(saved.path).rgb(), b = read_png(again.picture.string()).rgb();
    ASSERT_TRUE(a.width == b.width && a.height == b.height);
    auto lit = [](const rgb_image& img, int x, int y) {
        return x >= 0 && y >= 0 && x < img.width && y < img.height && !near_colour(img.at(x, y), clear_colour);
    };
    int n = 0, far = 0;
    for (const auto& [one, other] : {std::pair{&a, &b}, std::pair{&b, &a}})
        for (int y = 0; y < one->height; ++y)
            for (int x = 0; x < one->width; ++x) {
                if (!lit(*one, x, y))
                    continue;
                ++n;
                bool near = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        near = near || lit(*other, x + dx, y + dy);
                far += !near;
            }
    EXPECT_GT(n, 200);
    EXPECT_EQ(far, 0) << "of " << n << " lit pixels";
}

}  // namespace
