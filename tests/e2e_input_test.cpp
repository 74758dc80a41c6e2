// SPDX-License-Identifier: MIT
// Whatever gyrel is pointed at, it either runs and closes with status 0, or
// says why not with status 1: never a crash or a hang.  Each case runs the
// real program.
#include "e2e_common.h"
#include "shader_tree.h"
#include "temp_files.h"

#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How a case ends: it shows its window and runs until the close request,
// then ends silently with status 0; or it ends by itself with status 1,
// having written exactly out and err.
struct outcome {
    bool shows_window;
    std::string out;
    std::string err;
};

const outcome runs{true, "", ""};
outcome fails(std::string err) { return {false, "", std::move(err)}; }
outcome logs(std::string log) { return {false, std::move(log) + "\n", ""}; }

void expect_outcome(const launch& l, const outcome& want)
{
    if (want.shows_window) {
        expect_runs_then_closes_cleanly(l);
        return;
    }
    EXPECT_TRUE(expect_exit(run_to_its_end(l), 1, want.out, want.err));
}

// name as the message shows it: in double quotes, and written in C's
// escapes when it holds a control character.
std::string open_error(const std::string& shown_name, const char* reason)
{
    return "gyrel: failed to open data file \"" + shown_name + "\": " + reason + "\n";
}

TEST(e2e_input, data_files)
{
    temp_dir s;
    std::string large = (s.path / "large").string();
    {
        // 48 MiB of varied bytes: the file is read three bytes a frame, never whole
        std::ofstream out(large, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = char(i * 2654435761u >> 13);
        for (int i = 0; i < 48; ++i)
            out << block;
    }
    struct {
        const char* label;
        std::string path;
        outcome want;
    } const cases[] = {
        {"missing", (s.path / "missing").string(),
         fails(open_error((s.path / "missing").string(), "No such file or directory"))},
        {"a directory", s.path.string(), fails(open_error(s.path.string(), "Is a directory"))},
        {"empty", s.file("empty", ""), runs},
        {"one byte", s.file("one", "\x40"), runs},
        {"two bytes", s.file("two", "\x40\x41"), runs},
        {"a multiple of 3", s.file("six", "abcdef"), runs},
        {"large", large, runs},
        {"a device that never ends", "/dev/zero", runs},
        {"a device that is always empty", "/dev/null", runs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        expect_outcome(launch{.args = {c.path}}, c.want);
    }
}

TEST(e2e_input, arguments)
{
    // The program's own shaders, and files named like options beside them.
    shader_tree tree({});
    tree.dir.file("-x", "abc");
    tree.dir.file("--", "abc");
    auto extra = [](const std::string& arg) { return "gyrel: extra operand '" + arg + "' (see gyrel --help)\n"; };
    auto unknown = [](const std::string& arg) { return "gyrel: unknown option '" + arg + "' (see gyrel --help)\n"; };
    const char* no_such = "No such file or directory";
    struct {
        const char* label;
        std::vector<std::string> args;
        std::vector<std::string> env = {};  // changes, as start_gyrel takes them
        outcome want;
    } const cases[] = {
        {.label = "none: time mode", .args = {}, .want = runs},
        {.label = "one data file", .args = {"/dev/zero"}, .want = runs},
        {.label = "- is standard input", .args = {"-"}, .want = runs},
        {.label = "an existing file named -x", .args = {"-x"}, .want = runs},
        {.label = "a file named -x, after --", .args = {"--", "-x"}, .want = runs},
        {.label = "a file named --, after --", .args = {"--", "--"}, .want = runs},
        {.label = "-y after --: a data file, missing", .args = {"--", "-y"}, .want = fails(open_error("-y", no_such))},
        {.label = "an unknown option", .args = {"-y"}, .want = fails(unknown("-y"))},
        {.label = "an empty name", .args = {""}, .want = fails(open_error("", no_such))},
        {.label = "two", .args = {"/dev/zero", "/dev/zero"}, .want = fails(extra("/dev/zero"))},
        {.label = "three", .args = {"a", "b", "c"}, .want = fails(extra("b"))},
        // before any window: even with no display the command line is
        // what is said, and then the data file
        {.label = "two, and no display", .args = {"a", "b"}, .env = {"DISPLAY"}, .want = fails(extra("b"))},
        {.label = "a missing data file, and no display",
         .args = {"missing"},
         .env = {"DISPLAY"},
         .want = fails(open_error("missing", no_such))},
        // a name never splits the message or acts on the terminal
        {.label = "a name with a newline", .args = {"a\nb"}, .want = fails(open_error("a\\nb", no_such))},
        {.label = "a name that would retitle the terminal",
         .args = {"\033]2;gotcha\a"},
         .want = fails(open_error("\\033]2;gotcha\\a", no_such))},
        {.label = "a name with DEL, a C1 control and a stray byte",
         .args = {"a\x7f b\xc2\x9b c\xff"},
         .want = fails(open_error("a\\177 b\\302\\233 c\\377", no_such))},
        {.label = "quotes and a backslash beside a control",
         .args = {"q\"\\\t"},
         .want = fails(open_error("q\\\"\\\\\\t", no_such))},
        {.label = "a name in UTF-8 stands as it is", .args = {"d\xc3\xb6n\xc3\xbc\xc5\x9f"},
         .want = fails(open_error("d\xc3\xb6n\xc3\xbc\xc5\x9f", no_such))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        expect_outcome(launch{.args = c.args, .cwd = tree.dir.path, .env = c.env}, c.want);
    }
}

std::string random_bytes(std::size_t n)
{
    std::mt19937 gen(20261222);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(gen());
    return s;
}

TEST(e2e_input, shader_files)
{
    const std::string open_failure = "failed to open shader source file\n";
    // valid source followed by a comment of 16 MiB
    std::string huge = project_shader("gyrel.glsl") + "/*" + std::string(16 << 20, 'x') + "*/\n";
    std::string binary = random_bytes(4096);
    struct {
        const char* label;
        std::string file;
        tree_entry entry;
        outcome want;
    } const cases[] = {
        {"a directory as the vertex file", "vertex.glsl", a_directory, fails(open_failure)},
        {"a directory as the compute file", "gyrel.glsl", a_directory, fails(open_failure)},
        {"an empty fragment file", "fragment.glsl", file_with(""), logs(compile_log(GL_FRAGMENT_SHADER, ""))},
        {"random bytes as the vertex file", "vertex.glsl", file_with(binary),
         logs(compile_log(GL_VERTEX_SHADER, binary))},
        {"a very large compute file", "gyrel.glsl", file_with(huge), runs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        shader_tree tree({{c.file, c.entry}});
        expect_outcome(launch{.cwd = tree.dir.path}, c.want);
    }
}

TEST(e2e_input, unreadable_shader_file)
{
    shader_tree tree({});
    fs::permissions(tree.dir.path / "shaders" / "fragment.glsl", fs::perms::none);
    expect_outcome(tree.unprivileged_launch(tree.dir.path),
                   fails("failed to open shader source file\n"));
}

}  // namespace
