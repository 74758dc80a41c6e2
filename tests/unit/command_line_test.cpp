// SPDX-License-Identifier: MIT
// The command line parsed in-process: every option, its values and the
// combinations that make sense, and the one error line each mistake gets.
// The texts expected are written out here as the user reads them.
#include "command_line.h"
#include "version.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace {

// The parsed options point into argv, as they do into main's: every
// argument given is kept for the whole test program.
command_line parse(const std::vector<std::string>& args)
{
    // A deque leaves its elements in place when it grows at the end, so the data() pointers taken
    // earlier stay valid. A vector would move its strings, and a short string keeps its characters
    // inside the object, which would leave argv pointing at freed memory. Being static, it also
    // outlives this call, and the caller reads the char pointers in the result after that.
    static std::deque<std::string> kept;
    // Slot 0 is the program's name, as in main's argv, so the arguments of a case start at index
    // 1.
    std::vector<char*> argv{kept.emplace_back("gyrel").data()};
    for (const std::string& a : args)
        argv.push_back(kept.emplace_back(a).data());
    // The language ends argv with a null pointer that argc does not count, hence the minus one
    // below: for {"--fps"} the vector holds three entries and argc is 2.
    argv.push_back(nullptr);
    return parse_command_line(int(argv.size() - 1), argv.data());
}

// Wraps a mistake in the form of error that sends the user to the help, closing newline included.
// Errors that already spell out the accepted values mostly go without the pointer, so those cases
// write their whole text themselves.
std::string see_help(const std::string& text) { return "gyrel: " + text + " (see gyrel --help)\n"; }

// Each case is one mistaken command line and the exact text it must produce. The text is compared
// whole, so a second line, a missing newline or a changed word fails the case.
TEST(command_line, errors_are_one_line_naming_the_mistake)
{
    // Limits that rest on two options are worked out with the defaults of 30 fps and 10 s. A
    // duration of 0.01 s is 0.3 of a frame and so less than one; 100000000 s would be 3000000000
    // frames, over the 20736000 allowed; the range 290-300 ends one frame past the last, 299.
    struct {
        // Without the program's name, which parse puts in front.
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
        {{"--snapshot", "x.png", "--at", "16777216.5"},
         "gyrel: invalid --at '16777216.5': later than 16777216 s (about 194 days), beyond which the clock no longer"
         " moves the curve from one second to the next\n"},
        {{"--snapshot", "x.png", "--at", "4970000000"},
         "gyrel: invalid --at '4970000000': later than 16777216 s (about 194 days), beyond which the clock no longer"
         " moves the curve from one second to the next\n"},
        {{"--snapshot", "x.png", "--at", "1.2.3"}, "gyrel: invalid --at '1.2.3': not a number of seconds from 0 up\n"},
        {{"--record", "x.gif", "--frames", "0"},
         "gyrel: invalid --frames '0': not N (the first N frames), A-B (frames A to B) or A- (from frame A on), frames"
         " counted from 0\n"},
        {{"--record", "x.gif", "--frames", "5-4"},
         "gyrel: invalid --frames '5-4': not N (the first N frames), A-B (frames A to B) or A- (from frame A on), frames"
         " counted from 0\n"},
        {{"--record", "x.gif", "--frames", "-3"},
         "gyrel: invalid --frames '-3': not N (the first N frames), A-B (frames A to B) or A- (from frame A on), frames"
         " counted from 0\n"},
        // the timeline of 10 s at 30 fps ends with frame 299
        {{"--record", "x.gif", "--frames", "290-300"},
         "gyrel: invalid --frames: past the end of the recording, whose last frame is 299\n"},
        {{"--record", "x.gif", "--frames", "300-"},
         "gyrel: invalid --frames: past the end of the recording, whose last frame is 299\n"},
        {{"--benchmark", "--frames", "10-"},
         see_help("invalid --frames: A- runs to the end of a recording's --duration, which a benchmark has not")},
        {{"--record", "x.gif", "--chunk", "0/4"}, "gyrel: invalid --chunk '0/4': not K/N, the K-th of N parts, K from 1 to N\n"},
        {{"--record", "x.gif", "--chunk", "5/4"}, "gyrel: invalid --chunk '5/4': not K/N, the K-th of N parts, K from 1 to N\n"},
        {{"--record", "x.gif", "--chunk", "1/"}, "gyrel: invalid --chunk '1/': not K/N, the K-th of N parts, K from 1 to N\n"},
        {{"--record", "x.gif", "--frames", "3", "--chunk", "1/4"},
         "gyrel: invalid --chunk: 4 parts of 3 frames leave some empty\n"},
        {{"--pen", "0"}, "gyrel: invalid --pen '0': not a width in pixels above 0 and up to 255\n"},
        {{"--pen", "256"}, "gyrel: invalid --pen '256': not a width in pixels above 0 and up to 255\n"},
        {{"--shape", "0.5,0.2"},
         "gyrel: invalid --shape '0.5,0.2': not E_R,I_R,D or E_R,I_R,D,TYPE with E_R, I_R and D from -1 to 1 and TYPE"
         " a whole number from -3 to 1\n"},
        {{"--shape", "0.5,0.2,1.5"},
         "gyrel: invalid --shape '0.5,0.2,1.5': not E_R,I_R,D or E_R,I_R,D,TYPE with E_R, I_R and D from -1 to 1 and"
         " TYPE a whole number from -3 to 1\n"},
        {{"--shape", "0.5,0.2,0.1,2"},
         "gyrel: invalid --shape '0.5,0.2,0.1,2': not E_R,I_R,D or E_R,I_R,D,TYPE with E_R, I_R and D from -1 to 1"
         " and TYPE a whole number from -3 to 1\n"},
        {{"--window-id", "0"}, "gyrel: invalid --window-id '0': not an X window's id, decimal or hexadecimal after 0x\n"},
        {{"--window-id", "0x"}, "gyrel: invalid --window-id '0x': not an X window's id, decimal or hexadecimal after 0x\n"},
        {{"--window-id", "12a"}, "gyrel: invalid --window-id '12a': not an X window's id, decimal or hexadecimal after 0x\n"},
        {{"--window-id", "0x100000000"},
         "gyrel: invalid --window-id '0x100000000': not an X window's id, decimal or hexadecimal after 0x\n"},
        {{"--wallpaper", "--layer", "under"}, "gyrel: invalid --layer 'under': not background, bottom, top or overlay\n"},
        {{"--wallpaper", "--output="}, "gyrel: invalid --output '': not an output's name\n"},
        {{"--max-fps", "-1"},
         "gyrel: invalid --max-fps '-1': not a whole number of frames a second from 0 (no limit) to 1000\n"},
        {{"--max-fps", "1001"},
         "gyrel: invalid --max-fps '1001': not a whole number of frames a second from 0 (no limit) to 1000\n"},
        // combinations: each refused whenever the option is given, even at its default's value
        {{"--at", "1"}, see_help("--at needs --snapshot, --record or --benchmark")},
        {{"--at", "0"}, see_help("--at needs --snapshot, --record or --benchmark")},
        {{"--duration", "1"}, see_help("--duration needs --record")},
        {{"--duration", "10"}, see_help("--duration needs --record")},
        {{"--rate", "10"}, see_help("--rate needs --record or --benchmark")},
        {{"--rate", "30"}, see_help("--rate needs --record or --benchmark")},
        {{"--frames", "10"}, see_help("--frames needs --record or --benchmark")},
        {{"--chunk", "1/2"}, see_help("--chunk needs --record")},
        {{"--results", "r.json"}, see_help("--results needs --benchmark")},
        {{"--headless"}, see_help("--headless needs --snapshot, --record or --benchmark")},
        {{"--output", "HDMI-A-1"}, see_help("--output needs --wallpaper")},
        {{"--layer", "bottom"}, see_help("--layer needs --wallpaper")},
        {{"--snapshot", "x.png", "--record", "x.gif"}, see_help("--snapshot and --record cannot be given together")},
        {{"--benchmark", "--record", "x.gif"}, see_help("--benchmark cannot be given with --record")},
        {{"--record", "x.gif", "--fps"}, see_help("--fps cannot be given with --record, whose clock is not the real one")},
        {{"--benchmark", "--fps"}, see_help("--fps cannot be given with --benchmark, whose clock is not the real one")},
        {{"--root", "--window-id", "0x40"}, see_help("--window-id cannot be given with --root")},
        {{"--wallpaper", "-root"}, see_help("--wallpaper cannot be given with --root")},
        {{"--root", "--snapshot", "x.png"}, see_help("--root cannot be given with --snapshot")},
        {{"--window-id", "7", "--record", "x.gif"}, see_help("--window-id cannot be given with --record")},
        {{"--wallpaper", "--benchmark"}, see_help("--wallpaper cannot be given with --benchmark")},
        {{"--root", "--fullscreen"}, see_help("--root cannot be given with --fullscreen")},
        {{"--wallpaper", "--size", "800x600"}, see_help("--wallpaper cannot be given with --size")},
        {{"--max-fps", "30", "--record", "x.gif"}, see_help("--max-fps cannot be given with --record")},
        {{"--recipe", "x.png", "--fps"}, see_help("--recipe takes no other option and no data file")},
        {{"--recipe", "x.png", "data"}, see_help("--recipe takes no other option and no data file")},
        {{"--fullscreen", "--size", "800x600"}, see_help("--fullscreen and --size cannot be given together")},
        {{"--snapshot", "x.png", "--headless", "--fullscreen"},
         see_help("--fullscreen needs a window, which --headless does without")},
        // the first mistake is the one told
        {{"--nonsense", "--help"}, see_help("unknown option '--nonsense'")},
        // a name with a control character stays one line
        {{"--bad\nname"}, see_help("unknown option '--bad\\nname'")},
    };
    // The checks are EXPECTs, so one wrong case does not keep the later ones from running.
    for (const auto& c : cases) {
        // Adds the case's arguments to each failure message until the end of the iteration; the
        // check lines themselves are the same for the whole table.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        command_line parsed = parse(c.args);
        EXPECT_EQ(parsed.outcome, command_line_outcome::error);
        // Checked even when the outcome is wrong, so that the failure also shows what the parser
        // said instead.
        EXPECT_EQ(parsed.text, c.err);
    }
}

// Three groups: one command line that mixes orders and spellings, an empty one that shows the
// defaults, and operands that look like options.
TEST(command_line, options_found_wherever_they_stand)
{
    // the data file before, between and after the options; = or a separate value
    command_line a = parse({"--record=x.mp4", "data", "--duration", "2.5", "--rate=24", "--at", "1.25", "--size",
                            "800x400", "--colour", "#0F8", "--background=Navy", "--info"});
    // The rest reads the options and means nothing after an error, so the test stops here and
    // prints the parser's own message.
    ASSERT_EQ(a.outcome, command_line_outcome::run) << a.text;
    // The paths are C strings: STREQ compares their characters, where EQ would compare addresses.
    EXPECT_STREQ(a.opt.record_path, "x.mp4");
    EXPECT_STREQ(a.opt.data_path, "data");
    EXPECT_EQ(a.opt.duration, 2.5);
    EXPECT_EQ(a.opt.rate, 24);
    // 2.5 s at 24 frames a second is 60 frames. The start given by --at 1.25 takes nothing off
    // that count.
    EXPECT_EQ(recording_frames(a.opt), 60);
    // 1.25 and 2.5 have exact binary forms, so comparing for equality needs no tolerance.
    EXPECT_EQ(a.opt.at, 1.25);
    EXPECT_EQ(a.opt.width, 800);
    EXPECT_EQ(a.opt.height, 400);
    // Both are dereferenced below, so the test must stop here if either was not set.
    ASSERT_TRUE(a.opt.colour && a.opt.background);
    // The short form doubles each digit: #0F8 is 00, FF, 88. Putting the three channels in a
    // vector of ints gives one comparison, whose failure prints them as numbers.
    EXPECT_EQ((std::vector<int>{a.opt.colour->r, a.opt.colour->g, a.opt.colour->b}), (std::vector<int>{0x00, 0xFF, 0x88}));
    // "Navy" with a capital is found as well: case does not count in a colour's name.
    EXPECT_EQ((std::vector<int>{a.opt.background->r, a.opt.background->g, a.opt.background->b}),
              (std::vector<int>{0, 0, 128}));
    EXPECT_TRUE(a.opt.show_info);
    // Options that were not given stay off, among them snapshot_path, which is null while
    // record_path is set.
    EXPECT_FALSE(a.opt.show_fps || a.opt.full_screen || a.opt.headless || a.opt.snapshot_path);

    // nothing given: the plain program
    command_line plain = parse({});
    ASSERT_EQ(plain.outcome, command_line_outcome::run);
    EXPECT_EQ(plain.opt.data_path, nullptr);
    // The parser does not write defaults into the options: these fields all read as false, and the
    // values 600, 30 and 10 come from the functions called below. Code that reads a field directly
    // must handle its being unset.
    EXPECT_FALSE(plain.opt.width || plain.opt.colour || plain.opt.background || plain.opt.at || plain.opt.rate
                 || plain.opt.duration || plain.opt.max_fps || plain.opt.pen || plain.opt.shape);
    EXPECT_EQ(width_of(plain.opt), 600);
    EXPECT_EQ(height_of(plain.opt), 600);
    // 30 fps for the 10 s below make 300 frames, numbered 0 to 299; this is where the last frame
    // named in the error cases comes from.
    EXPECT_EQ(rate_fps(plain.opt), 30);
    EXPECT_EQ(duration_s(plain.opt), 10);
    EXPECT_EQ(frame_rate_limit(plain.opt), 0) << "the plain run's loop is never paced";

    // -- ends the options: what follows is the data file, even "--"
    for (auto [args, data] : {std::pair{std::vector<std::string>{"--", "--"}, "--"},
                              std::pair{std::vector<std::string>{"--", "--fps"}, "--fps"},
                              std::pair{std::vector<std::string>{"-"}, "-"}}) {
        command_line p = parse(args);
        // The lone "-" belongs here too: it is taken as an operand, not refused as an unknown
        // option.
        ASSERT_EQ(p.outcome, command_line_outcome::run) << p.text;
        EXPECT_STREQ(p.opt.data_path, data);
        // In the second case "--fps" must be the data file and nothing else; were it read as an
        // option as well, this flag would be set.
        EXPECT_FALSE(p.opt.show_fps);
    }
}

// The values of the options that take a shape of their own, as the run
// reads them.
TEST(command_line, values_of_ranges_shapes_and_desktop_surfaces)
{
    // The value of --shape starts with a dash and stands as an argument of its own. It must be
    // taken as the value of the option before it, not looked up as an option.
    command_line r = parse({"--record", "x.mp4", "--frames", "10-19", "--chunk=2/5", "--pen", "2.5", "--shape",
                            "-0.25,0.5,0.125,-3", "--background", "none"});
    ASSERT_EQ(r.outcome, command_line_outcome::run) << r.text;
    // Both ends of a range are included: 10-19 is ten frames. That is enough for the five parts of
    // --chunk, which is refused when it would leave a part empty.
    EXPECT_EQ(r.opt.frames, (frame_span{10, 19}));
    EXPECT_EQ(r.opt.chunk, (chunk_part{2, 5}));
    EXPECT_EQ(r.opt.pen, 2.5);
    // The three fractions are exact in single precision, so the shape can be compared for
    // equality. The type, -3, is the lowest one accepted.
    EXPECT_EQ(r.opt.shape, (curve_shape{-0.25f, 0.5f, 0.125f, -3}));
    // "none" is kept in a flag of its own and leaves the background colour unset, so code that
    // looks at the colour alone cannot tell "none" from no option at all.
    EXPECT_TRUE(r.opt.background_none && !r.opt.background);
    // How the three spellings become a span: N is a count, so 7 gives frames 0 to 6; A-B is kept
    // as it stands, and 299-299 is the single last frame of a default recording; A- leaves the end
    // open. A benchmark has no duration to run past, so its 1000 frames are accepted although a
    // default recording has 300.
    struct {
        std::vector<std::string> args;
        std::optional<frame_span> frames;
    } const spans[] = {
        {{"--record", "x.gif", "--frames", "7"}, frame_span{0, 6}},
        {{"--record", "x.gif", "--frames", "5-"}, frame_span{5, std::nullopt}},
        {{"--record", "x.gif", "--frames", "299-299"}, frame_span{299, 299}},
        {{"--benchmark", "--frames", "1000"}, frame_span{0, 999}},
    };
    for (const auto& c : spans) {
        command_line p = parse(c.args);
        ASSERT_EQ(p.outcome, command_line_outcome::run) << p.text;
        // Compares optionals: an option that was parsed but left unset fails here too, instead of
        // being dereferenced.
        EXPECT_EQ(p.opt.frames, c.frames) << ::testing::PrintToString(c.args);
    }
    // the spellings a screensaver host passes, decimal and hexadecimal ids
    for (auto [args, id] : {std::pair{std::vector<std::string>{"--window-id", "0x60000C"}, 0x60000Cul},
                            std::pair{std::vector<std::string>{"-window-id", "1234"}, 1234ul},
                            std::pair{std::vector<std::string>{"-window-id=0X1f"}, 0x1Ful}}) {
        command_line p = parse(args);
        ASSERT_EQ(p.outcome, command_line_outcome::run) << p.text;
        // The prefix chooses the base, in either case of the x: 0X1f is 31, while 1234 without a
        // prefix is read as decimal.
        EXPECT_EQ(p.opt.window_id, id);
        EXPECT_TRUE(on_desktop_surface(p.opt));
        // With no --max-fps, drawing on a desktop surface is paced at default_desktop_fps, unlike
        // the plain window above, whose limit is 0.
        EXPECT_EQ(frame_rate_limit(p.opt), default_desktop_fps);
    }
    command_line root = parse({"-root", "--max-fps", "0"});
    ASSERT_EQ(root.outcome, command_line_outcome::run) << root.text;
    EXPECT_TRUE(root.opt.root);
    // An explicit 0 must be told apart from an option not given: on this same surface the first
    // means no limit and the second means default_desktop_fps. A plain int with 0 for "unset"
    // would lose the difference.
    EXPECT_EQ(frame_rate_limit(root.opt), 0) << "0 lifts the desktop's limit";
    command_line wall = parse({"--wallpaper", "--output", "HEADLESS-1", "--output=DP-2", "--layer", "bottom"});
    ASSERT_EQ(wall.outcome, command_line_outcome::run) << wall.text;
    // A repeated --output adds to the list in the order given, whichever way the value is
    // attached; it does not replace the one before.
    EXPECT_EQ(wall.opt.outputs, (std::vector<std::string>{"HEADLESS-1", "DP-2"}));
    EXPECT_EQ(wall.opt.layer, shell_layer::bottom);
    command_line window = parse({"--max-fps", "24"});
    ASSERT_EQ(window.outcome, command_line_outcome::run) << window.text;
    // The limit also holds for an ordinary window once it is asked for.
    EXPECT_EQ(frame_rate_limit(window.opt), 24);
    // Given alone, since --recipe refuses other options and a data file.
    command_line recipe = parse({"--recipe", "shot.png"});
    ASSERT_EQ(recipe.outcome, command_line_outcome::run) << recipe.text;
    EXPECT_STREQ(recipe.opt.recipe_path, "shot.png");
    // the documented limits themselves are accepted
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--record", "x.gif", "--rate", "240"},
          std::vector<std::string>{"--snapshot", "x.png", "--at", "16777216"},
          std::vector<std::string>{"--pen", "255"}, std::vector<std::string>{"--max-fps", "1000"},
          std::vector<std::string>{"--shape", "1,-1,1,1"}}) {
        // Each of these sits on the edge of its range. The error cases hold the values just past
        // most of them: a rate of 241, a time of 16777216.5, a pen of 256, a limit of 1001 and a
        // shape type of 2.
        command_line p = parse(args);
        EXPECT_EQ(p.outcome, command_line_outcome::run) << ::testing::PrintToString(args) << ": " << p.text;
    }
}

// Calls parse_colour directly, without a command line around it, to cover the codes and names it
// takes and the near misses it must refuse.
TEST(command_line, colours_by_code_and_by_name)
{
    // Six digits are taken as they stand and three are doubled, so #1a2 is 11, aa, 22, or 17, 170,
    // 34 in decimal. Other lengths, a missing # and an incomplete name are refused. In the refused
    // rows the channels are fillers that are not compared.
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
        // No valid row expects a 7, so a call that returned true without writing the colour would
        // fail the comparison below.
        rgb_colour colour{7, 7, 7};
        // An ASSERT here ends the whole test at the first wrong verdict, so later rows are not
        // tried.
        ASSERT_EQ(parse_colour(c.text, &colour), c.valid);
        // What a refused text leaves in the colour is not checked, so callers should not rely on
        // it.
        if (c.valid) {
            EXPECT_EQ((std::vector<int>{colour.r, colour.g, colour.b}), (std::vector<int>{c.r, c.g, c.b}));
        }
    }
}

TEST(command_line, help_and_version_are_answers)
{
    // The help is asked for before the unknown option, so it wins. The table of errors holds the
    // opposite order, where "--nonsense" comes first and is the mistake reported: arguments take
    // effect from left to right.
    command_line help = parse({"--fps", "--help", "--nonsense"});
    EXPECT_EQ(help.outcome, command_line_outcome::answer);
    // Searching backwards from position 0 can match only at position 0, so a result of 0 means
    // that the text starts with this line; otherwise the result is npos.
    EXPECT_EQ(help.text.rfind("Usage: gyrel [OPTION]... [DATA-FILE]\n", 0), 0u);
    // every option the parser knows, but the one-dash spellings of hosts
    // and --color, the other spelling of --colour
    for (const std::string& option : option_names()) {
        // The table of names also holds spellings such as -root, which the "--" test skips.
        if (option.starts_with("--") && option != "--color") {
            // The six spaces before the name tie the match to the indented list, so a mention of
            // the option in the middle of a sentence does not count. Adding an option to the
            // parser without a line in the help fails here.
            EXPECT_NE(help.text.find("      " + option), std::string::npos) << option;
        }
    }
    // Walks the text from newline to newline and stops when none is left. The length leaves out
    // the newline itself: in "ab\ncd\n" the first line runs from 0 to 2, and the next starts at 3.
    // At most 80 columns are allowed.
    for (std::size_t from = 0, to; (to = help.text.find('\n', from)) != std::string::npos; from = to + 1)
        EXPECT_LE(to - from, 80u) << help.text.substr(from, to - from);
    command_line version = parse({"--version"});
    EXPECT_EQ(version.outcome, command_line_outcome::answer);
    // The version is joined to the text around it at compile time, so GYREL_VERSION must be a
    // string literal. This checks the first line alone; more may follow it.
    EXPECT_EQ(version.text.rfind("gyrel " GYREL_VERSION "\n", 0), 0u);
}

}  // namespace
