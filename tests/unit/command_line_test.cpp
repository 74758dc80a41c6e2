// SPDX-License-Identifier: MIT
// The command line parsed in-process: every option, its values and the
// combinations that make sense, and the one error line each mistake gets.
// The texts expected are written out here as the user reads them.
#include "command_line.h"
#include "version.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// The parsed options point into argv, as they do into main's: every
// argument given is kept for the whole test program.
command_line parse(const std::vector<std::string>& args)
{
    static std::deque<std::string> kept;
    std::vector<char*> argv{kept.emplace_back("gyrel").data()};
    for (const std::string& a : args)
        argv.push_back(kept.emplace_back(a).data());
    argv.push_back(nullptr);
    return parse_command_line(int(argv.size() - 1), argv.data());
}

std::string see_help(const std::string& text) { return "gyrel: " + text + " (see gyrel --help)\n"; }

TEST(command_line, errors_are_one_line_naming_the_mistake)
{
    struct {
        std::vector<std::string> args;
        std::string err;
    } const cases[] = {
        // not an option, and no file of that name
        {{"--nonsense"}, see_help("unknown option '--nonsense'")},
        {{"--fpsx"}, see_help("unknown option '--fpsx'")},
        {{"--snapshot"}, see_help("option '--snapshot' needs a value")},
        {{"--fps=1"}, see_help("option '--fps' takes no value")},
        {{"a", "b", "c"}, see_help("extra operand 'b'")},
        // --at: decimal seconds from 0 up, the whole argument
        {{"--snapshot", "x.png", "--at", "1x"}, "gyrel: invalid --at '1x': not a number of seconds from 0 up\n"},
        {{"--snapshot", "x.png", "--at", "0x10"}, "gyrel: invalid --at '0x10': not a number of seconds from 0 up\n"},
        {{"--snapshot", "x.png", "--at", " 1"}, "gyrel: invalid --at ' 1': not a number of seconds from 0 up\n"},
        {{"--snapshot", "x.png", "--at", "1 "}, "gyrel: invalid --at '1 ': not a number of seconds from 0 up\n"},
        {{"--snapshot", "x.png", "--at", "1e-400"}, "gyrel: invalid --at '1e-400': not a number of seconds from 0 up\n"},
        {{"--snapshot", "x.png", "--at", "-1"}, "gyrel: invalid --at '-1': not a number of seconds from 0 up\n"},
        {{"--snapshot", "x.png", "--at", "."}, "gyrel: invalid --at '.': not a number of seconds from 0 up\n"},
        {{"--snapshot", "x.png", "--at="}, "gyrel: invalid --at '': not a number of seconds from 0 up\n"},
        // a number too long for a double is infinite
        {{"--snapshot", "x.png", "--at", std::string(400, '9')},
         "gyrel: invalid --at '" + std::string(400, '9') + "': not a number of seconds from 0 up\n"},
        {{"--record", "x.gif", "--duration", "0"}, "gyrel: invalid --duration '0': not a number of seconds above 0\n"},
        {{"--record", "x.gif", "--duration", "1e1"}, "gyrel: invalid --duration '1e1': not a number of seconds above 0\n"},
        {{"--record", "x.gif", "--duration", "0.01"}, "gyrel: invalid --duration: less than one frame at 30 fps\n"},
        {{"--record", "x.gif", "--duration", "100000000"}, "gyrel: invalid --duration: more than 20736000 frames at 30 fps\n"},
        {{"--record", "x.gif", "--rate", "0"},
         "gyrel: invalid --rate '0': not a whole number of frames a second from 1 to 240\n"},
        {{"--record", "x.gif", "--rate", "241"},
         "gyrel: invalid --rate '241': not a whole number of frames a second from 1 to 240\n"},
        {{"--record", "x.gif", "--rate", "2.5"},
         "gyrel: invalid --rate '2.5': not a whole number of frames a second from 1 to 240\n"},
        {{"--size", "600"}, "gyrel: invalid --size '600': not WIDTHxHEIGHT in pixels, such as 600x600\n"},
        {{"--size", "600x"}, "gyrel: invalid --size '600x': not WIDTHxHEIGHT in pixels, such as 600x600\n"},
        {{"--size", "-600x600"}, "gyrel: invalid --size '-600x600': not WIDTHxHEIGHT in pixels, such as 600x600\n"},
        // one too small, one too large
        {{"--size", "15x600"}, "gyrel: invalid --size '15x600': each side must be from 16 to 65536 pixels\n"},
        {{"--size", "600x65537"}, "gyrel: invalid --size '600x65537': each side must be from 16 to 65536 pixels\n"},
        {{"--colour", "#12345"}, see_help("invalid --colour '#12345': not #RRGGBB, #RGB or a colour's name")},
        {{"--colour", "#12345g"}, see_help("invalid --colour '#12345g': not #RRGGBB, #RGB or a colour's name")},
        {{"--background", "mauve"}, see_help("invalid --background 'mauve': not #RRGGBB, #RGB or a colour's name")},
        // combinations
        {{"--at", "1"}, see_help("--at needs --snapshot or --record")},
        {{"--duration", "1"}, see_help("--duration needs --record")},
        {{"--rate", "10"}, see_help("--rate needs --record")},
        {{"--headless"}, see_help("--headless needs --snapshot or --record")},
        {{"--snapshot", "x.png", "--record", "x.gif"}, see_help("--snapshot and --record cannot be given together")},
        {{"--record", "x.gif", "--fps"}, see_help("--fps cannot be given with --record, whose clock is not the real one")},
        {{"--fullscreen", "--size", "800x600"}, see_help("--fullscreen and --size cannot be given together")},
        {{"--snapshot", "x.png", "--headless", "--fullscreen"},
         see_help("--fullscreen needs a window, which --headless does without")},
        // the first mistake is the one told
        {{"--nonsense", "--help"}, see_help("unknown option '--nonsense'")},
        // a name with a control character stays one line
        {{"--bad\nname"}, see_help("unknown option '--bad\\nname'")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        command_line parsed = parse(c.args);
        EXPECT_EQ(parsed.outcome, command_line_outcome::error);
        EXPECT_EQ(parsed.text, c.err);
    }
}

TEST(command_line, options_found_wherever_they_stand)
{
    // the data file before, between and after the options; = or a separate value
    command_line a = parse({"--record=x.mp4", "data", "--duration", "2.5", "--rate=24", "--at", "1.25", "--size",
                            "800x400", "--colour", "#0F8", "--background=Navy", "--info"});
    ASSERT_EQ(a.outcome, command_line_outcome::run) << a.text;
    EXPECT_STREQ(a.opt.record_path, "x.mp4");
    EXPECT_STREQ(a.opt.data_path, "data");
    EXPECT_EQ(a.opt.duration, 2.5);
    EXPECT_EQ(a.opt.rate, 24);
    EXPECT_EQ(recording_frames(a.opt), 60);
    EXPECT_EQ(a.opt.at, 1.25);
    EXPECT_TRUE(a.opt.at_given);
    EXPECT_EQ(a.opt.width, 800);
    EXPECT_EQ(a.opt.height, 400);
    EXPECT_TRUE(a.opt.colour_given && a.opt.background_given);
    EXPECT_EQ((std::vector<int>{a.opt.colour.r, a.opt.colour.g, a.opt.colour.b}), (std::vector<int>{0x00, 0xFF, 0x88}));
    EXPECT_EQ((std::vector<int>{a.opt.background.r, a.opt.background.g, a.opt.background.b}),
              (std::vector<int>{0, 0, 128}));
    EXPECT_TRUE(a.opt.show_info);
    EXPECT_FALSE(a.opt.show_fps || a.opt.full_screen || a.opt.headless || a.opt.snapshot_path);

    // nothing given: the plain program
    command_line plain = parse({});
    ASSERT_EQ(plain.outcome, command_line_outcome::run);
    EXPECT_EQ(plain.opt.data_path, nullptr);
    EXPECT_EQ(plain.opt.width, 600);
    EXPECT_EQ(plain.opt.height, 600);
    EXPECT_FALSE(plain.opt.size_given || plain.opt.colour_given || plain.opt.background_given || plain.opt.at_given);
    EXPECT_EQ(plain.opt.rate, 30);
    EXPECT_EQ(plain.opt.duration, 10);

    // -- ends the options: what follows is the data file, even "--"
    for (auto [args, data] : {std::pair{std::vector<std::string>{"--", "--"}, "--"},
                              std::pair{std::vector<std::string>{"--", "--fps"}, "--fps"},
                              std::pair{std::vector<std::string>{"-"}, "-"}}) {
        command_line p = parse(args);
        ASSERT_EQ(p.outcome, command_line_outcome::run) << p.text;
        EXPECT_STREQ(p.opt.data_path, data);
        EXPECT_FALSE(p.opt.show_fps);
    }
}

TEST(command_line, colours_by_code_and_by_name)
{
    struct {
        const char* text;
        bool valid;
        int r, g, b;
    } const cases[] = {
        {"#000000", true, 0, 0, 0},     {"#FfA500", true, 255, 165, 0}, {"#fff", true, 255, 255, 255},
        {"#1a2", true, 0x11, 0xaa, 0x22}, {"white", true, 255, 255, 255}, {"GREEN", true, 0, 128, 0},
        {"lime", true, 0, 255, 0},      {"grey", true, 128, 128, 128},  {"gray", true, 128, 128, 128},
        {"", false, 0, 0, 0},           {"#", false, 0, 0, 0},          {"#ffff", false, 0, 0, 0},
        {"fff", false, 0, 0, 0},        {"#fffffff", false, 0, 0, 0},   {"whit", false, 0, 0, 0},
        {"#-12345", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        rgb_colour colour{7, 7, 7};
        ASSERT_EQ(parse_colour(c.text, &colour), c.valid);
        if (c.valid) {
            EXPECT_EQ((std::vector<int>{colour.r, colour.g, colour.b}), (std::vector<int>{c.r, c.g, c.b}));
        }
    }
}

TEST(command_line, help_and_version_are_answers)
{
    command_line help = parse({"--fps", "--help", "--nonsense"});
    EXPECT_EQ(help.outcome, command_line_outcome::answer);
    EXPECT_EQ(help.text.rfind("Usage: gyrel [OPTION]... [DATA-FILE]\n", 0), 0u);
    for (const char* option : {"--snapshot", "--record", "--at", "--duration", "--rate", "--headless", "--size",
                               "--colour", "--background", "--fullscreen", "--fps", "--info", "--version"})
        EXPECT_NE(help.text.find(std::string("      ") + option), std::string::npos) << option;
    for (std::size_t from = 0, to; (to = help.text.find('\n', from)) != std::string::npos; from = to + 1)
        EXPECT_LE(to - from, 80u) << help.text.substr(from, to - from);
    command_line version = parse({"--version"});
    EXPECT_EQ(version.outcome, command_line_outcome::answer);
    EXPECT_EQ(version.text.rfind("gyrel " GYREL_VERSION "\n", 0), 0u);
}

}  // namespace
