// SPDX-License-Identifier: MIT
// The command line, as a shell hands it to the real program: the options,
// the operand, -- and -, --help and --version, and how a name the program
// cannot use is shown in its one line.  The command line is read before
// anything else: every case that does not run is answered with no display
// at all, so that neither a window nor GLFW's message can come first.
//
// What each option then does is in the file of what it covers: the data
// file (data_file_test.cpp), pictures (pictures_test.cpp), --fps and
// --info (output_test.cpp), full screen (keys_test.cpp).
#include "e2e_common.h"
#include "temp_files.h"
#include "version.h"

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

std::string extra(const std::string& arg) { return "gyrel: extra operand '" + arg + "' (see gyrel --help)\n"; }
std::string unknown(const std::string& arg) { return "gyrel: unknown option '" + arg + "' (see gyrel --help)\n"; }
// shown_name as the message shows it: in double quotes, and written in C's
// escapes when it holds a control character.
std::string open_error(const std::string& shown_name, const char* reason = "No such file or directory")
{
    return "gyrel: failed to open data file \"" + shown_name + "\": " + reason + "\n";
}
std::string bad_at(const std::string& value)
{
    return "gyrel: invalid --at '" + value + "': not a number of seconds from 0 up\n";
}

TEST(e2e_command_line, each_argument_runs_or_is_refused_in_one_line)
{
    // Each field left out is the strict default: no file made, status 0,
    // nothing written.
    struct {
        const char* label;
        std::vector<std::string> files = {};  // created in the working directory first
        std::vector<std::string> args = {};
        bool runs = false;                    // shows its window and closes with status 0
        int status = 0;                       // otherwise: this status,
        std::optional<std::string> out = "";  // exactly this on standard output,
        std::vector<std::string> out_has = {};  // or, with no exact text, these parts of it,
        std::string err = "";                 // and exactly this on standard error
    } const cases[] = {
        // what runs
        {.label = "none: time mode", .runs = true},
        {.label = "one data file", .args = {"/dev/zero"}, .runs = true},
        {.label = "a lone dash: standard input", .args = {"-"}, .runs = true},
        {.label = "an existing file named -x, alone", .files = {"-x"}, .args = {"-x"}, .runs = true},
        {.label = "a file named -x, after --", .files = {"-x"}, .args = {"--", "-x"}, .runs = true},
        {.label = "a file named --help, after --", .files = {"--help"}, .args = {"--", "--help"}, .runs = true},
        {.label = "a second -- is a data file", .files = {"--"}, .args = {"--", "--"}, .runs = true},
        // what answers
        {.label = "--help",
         .args = {"--help"},
         .out = std::nullopt,
         .out_has = {"Usage: gyrel [OPTION]... [DATA-FILE]\n", "\n      --snapshot=FILE ", "\n      --at=SECONDS ",
                     "\n      --fullscreen ", "\n      --fps ", "\n      --info ", "\n      --help ",
                     "\n      --version ", "\n      -- ", "Escape", "F11", "\nKeys: "}},
        {.label = "--help among other arguments", .args = {"a", "--help", "b"}, .out = std::nullopt,
         .out_has = {"Usage: gyrel"}},
        {.label = "--help where a file of that name exists", .files = {"--help"}, .args = {"--help"},
         .out = std::nullopt, .out_has = {"Usage: gyrel"}},
        {.label = "--version",
         .args = {"--version"},
         .out = "gyrel " GYREL_VERSION "\n"
                "Copyright (C) 2026 the gyrel authors\n"
                "License MIT: <https://spdx.org/licenses/MIT.html>\n"
                "This is free software: you are free to change and redistribute it.\n"
                "There is NO WARRANTY, to the extent permitted by law.\n"},
        // options refused
        {.label = "an unknown short option", .args = {"-x"}, .status = 1, .err = unknown("-x")},
        {.label = "an unknown long option", .args = {"--verbose"}, .status = 1, .err = unknown("--verbose")},
        {.label = "a known option's name run on", .args = {"--fpsx"}, .status = 1, .err = unknown("--fpsx")},
        {.label = "an option after a data file", .files = {"data"}, .args = {"data", "-x"}, .status = 1,
         .err = unknown("-x")},
        {.label = "an option that wants a value, last", .args = {"--at"}, .status = 1,
         .err = "gyrel: option '--at' needs a value (see gyrel --help)\n"},
        {.label = "--snapshot without its name", .args = {"--snapshot"}, .status = 1,
         .err = "gyrel: option '--snapshot' needs a value (see gyrel --help)\n"},
        {.label = "a value for an option that takes none", .args = {"--fps=1"}, .status = 1,
         .err = "gyrel: option '--fps' takes no value (see gyrel --help)\n"},
        {.label = "--at not a number", .args = {"--snapshot", "x.png", "--at", "soon"}, .status = 1,
         .err = bad_at("soon")},
        {.label = "--at a number with more after it", .args = {"--snapshot", "x.png", "--at", "1x"}, .status = 1,
         .err = bad_at("1x")},
        {.label = "--at negative", .args = {"--snapshot", "x.png", "--at", "-1"}, .status = 1, .err = bad_at("-1")},
        {.label = "--at empty", .args = {"--snapshot", "x.png", "--at="}, .status = 1, .err = bad_at("")},
        {.label = "--at infinite", .args = {"--snapshot", "x.png", "--at", "1e999"}, .status = 1,
         .err = bad_at("1e999")},
        {.label = "--at without --snapshot", .args = {"--at", "1"}, .status = 1,
         .err = "gyrel: --at needs --snapshot, --record or --benchmark (see gyrel --help)\n"},
        // operands refused
        {.label = "two data files", .args = {"/dev/zero", "/dev/zero"}, .status = 1, .err = extra("/dev/zero")},
        {.label = "three", .args = {"a", "b", "c"}, .status = 1, .err = extra("b")},
        {.label = "two data files after --", .args = {"--", "-x", "-y"}, .status = 1, .err = extra("-y")},
        {.label = "-y after --: a data file, missing", .args = {"--", "-y"}, .status = 1, .err = open_error("-y")},
        {.label = "a second --: the data file --, missing", .args = {"--", "--"}, .status = 1,
         .err = open_error("--")},
        {.label = "an empty data-file name", .args = {""}, .status = 1, .err = open_error("")},
        {.label = "a missing data file", .args = {"missing"}, .status = 1, .err = open_error("missing")},
        // a name never splits the message or acts on the terminal
        {.label = "a name with a newline", .args = {"a\nb"}, .status = 1, .err = open_error("a\\nb")},
        {.label = "a name that would retitle the terminal", .args = {"\033]2;gotcha\a"}, .status = 1,
         .err = open_error("\\033]2;gotcha\\a")},
        {.label = "a name with DEL, a C1 control and a stray byte", .args = {"a\x7f b\xc2\x9b c\xff"}, .status = 1,
         .err = open_error("a\\177 b\\302\\233 c\\377")},
        {.label = "quotes and a backslash beside a control", .args = {"q\"\\\t"}, .status = 1,
         .err = open_error("q\\\"\\\\\\t")},
        {.label = "a name in UTF-8 stands as it is", .args = {"d\xc3\xb6n\xc3\xbc\xc5\x9f"}, .status = 1,
         .err = open_error("d\xc3\xb6n\xc3\xbc\xc5\x9f")},
        {.label = "an unknown option with a control", .args = {"-\x1b[2J"}, .status = 1,
         .err = "gyrel: unknown option '-\\033[2J' (see gyrel --help)\n"},
    };
    // Each case's working directory, made anew, with the project's shaders
    // beside the files the case makes.
    temp_dir scratch;
    const fs::path dir = scratch.path / "cwd-for-case";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir);
        fs::create_directory(dir);
        fs::create_directory_symlink(fs::path(source_dir()) / "shaders", dir / "shaders");
        for (const std::string& f : c.files)
            scratch.file(dir.filename() / f, "abc");
        if (c.runs) {
            expect_runs_then_closes_cleanly(launch{.args = c.args, .cwd = dir});
            continue;
        }
        run_result res = run_to_its_end(launch{.args = c.args, .cwd = dir, .env = {"DISPLAY", "WAYLAND_DISPLAY"}});
        if (c.out) {
            EXPECT_TRUE(expect_exit(res, c.status, *c.out, c.err));
        } else {
            // Without an exact text, standard output is checked by its parts.
            EXPECT_TRUE(expect_exit(res, c.status, res.out, c.err));
            EXPECT_FALSE(res.out.empty());
        }
        for (const std::string& part : c.out_has)
            EXPECT_NE(res.out.find(part), std::string::npos) << "no \"" << part << "\" in\n" << res.out;
    }
}

}  // namespace
