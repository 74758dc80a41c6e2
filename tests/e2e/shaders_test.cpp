// SPDX-License-Identifier: MIT
// The shaders the program reads from shaders/, through the real program in
// shader trees of the test's own: a broken tree stops it with the exact
// output, its stream and the exit status, and nothing else written; odd
// files that still build run.  Expected info logs come from the same
// driver, compiling the same source in this test's own context; the line
// on standard error beside a log names the file and the line of the first
// error, which each fixture places on a line of its own choosing.
#include "e2e_common.h"
#include "shader_tree.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <utility>

namespace {

// A shader file that cannot be opened: the historic line, then the
// program's own naming the file as it was opened and why.
std::string open_failure(const std::string& file, const std::string& reason = "No such file or directory")
{
    return "failed to open shader source file\ngyrel: " + file + ": " + reason + "\n";
}

// Its first error on line 2.
const std::string bad_syntax = "#version 430 core\nvoid main() { this is not glsl; }\n";

// The first line of a log that tells an error.
std::string first_error(const std::string& log)
{
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find("error") != std::string::npos)
            return line;
    ADD_FAILURE() << "no error in the log:\n" << log;
    return "";
}

// The line on standard error beside the log of a failed compilation: the
// file as opened, the line of the first error and the driver's message.
// Mesa writes "0:LINE(COLUMN): " before each message: the fixture's line
// must be the one the driver names (any line, when line is 0).
std::string compile_failure(const std::string& file, const std::string& log, int line = 0)
{
    std::string error = first_error(log);
    int named = 0;
    std::sscanf(error.c_str(), "0:%d(", &named);
    EXPECT_TRUE(named > 0 && (line == 0 || named == line)) << "the first error is not on line " << line << ": " << error;
    std::size_t message = error.find("): ");
    return "gyrel: " + file + ":" + std::to_string(named) + ": "
         + (message == std::string::npos ? error : error.substr(message + 3)) + "\n";
}

// The line beside the log of a failed link: the files linked and the
// driver's first error.
std::string link_failure(const std::string& files, const std::string& log)
{
    return "gyrel: cannot link " + files + ": " + first_error(log) + "\n";
}

// A compute source with one error per line: its log runs far past 1023.
std::string many_errors()
{
    std::string s = "#version 430 core\nlayout(local_size_x = 360) in;\nvoid main()\n{\n";
    for (int i = 0; i < 200; ++i)
        s += "    undeclared_" + std::to_string(i) + " = 1.0;\n";
    return s + "}\n";
}

TEST(e2e_shaders, broken_trees_stop_with_the_exact_report)
{
    const std::string fragment_reads_missing_input =
        "#version 430 core\nin vec3 tint;\nout vec4 colour;\nvoid main() { colour = vec4(tint, 1.0); }\n";
    std::string long_log = compile_log(GL_COMPUTE_SHADER, many_errors());
    ASSERT_GT(long_log.size(), 1023u) << "the fixture must produce a log longer than the buffer";

    // Its first error on line 4, after a warning on line 2.
    const std::string warned_first = "#version 430 core\n#extension GL_no_such_extension : warn\nvoid main()\n"
                                     "{ undeclared = 1.0; }\n";
    // Its error quotes the source, escape sequences and all (a terminal's
    // title set), on line 2.
    const std::string error_quoting_controls = "#version 430 core\n#error a \033]0;title\a set\nvoid main() {}\n";
    const std::string vertex_log = compile_log(GL_VERTEX_SHADER, bad_syntax);
    const std::string quoting_log = compile_log(GL_VERTEX_SHADER, error_quoting_controls);
    std::string quoting_escaped = compile_failure("shaders/vertex.glsl", quoting_log, 2);
    for (auto [control, escape] : {std::pair{"\033", "\\033"}, std::pair{"\a", "\\a"}})
        quoting_escaped.replace(quoting_escaped.find(control), std::strlen(control), escape);
    const std::string missing_input_log = link_log(project_shader("vertex.glsl"), fragment_reads_missing_input);
    struct {
        const char* label;
        shader_tree tree;
        std::string out, err;
    } const cases[] = {
        {"no shaders directory", shader_tree({}, shaders_dir::not_made), "", open_failure("shaders/vertex.glsl")},
        {"fragment file missing after the vertex file compiled", shader_tree({{"fragment.glsl", left_out}}),
         "", open_failure("shaders/fragment.glsl")},
        {"compute file missing", shader_tree({{"gyrel.glsl", left_out}}), "", open_failure("shaders/gyrel.glsl")},
        {"vertex stage fails to compile", shader_tree({{"vertex.glsl", file_with(bad_syntax)}}), vertex_log + "\n",
         compile_failure("shaders/vertex.glsl", vertex_log, 2)},
        {"fragment stage fails to compile", shader_tree({{"fragment.glsl", file_with(bad_syntax)}}),
         compile_log(GL_FRAGMENT_SHADER, bad_syntax) + "\n",
         compile_failure("shaders/fragment.glsl", compile_log(GL_FRAGMENT_SHADER, bad_syntax), 2)},
        {"compute stage fails to compile", shader_tree({{"gyrel.glsl", file_with(bad_syntax)}}),
         compile_log(GL_COMPUTE_SHADER, bad_syntax) + "\n",
         compile_failure("shaders/gyrel.glsl", compile_log(GL_COMPUTE_SHADER, bad_syntax), 2)},
        {"the first error named, not a warning before it", shader_tree({{"vertex.glsl", file_with(warned_first)}}),
         compile_log(GL_VERTEX_SHADER, warned_first) + "\n",
         compile_failure("shaders/vertex.glsl", compile_log(GL_VERTEX_SHADER, warned_first), 4)},
        {"control characters of the source escaped on standard error alone",
         shader_tree({{"vertex.glsl", file_with(error_quoting_controls)}}), quoting_log + "\n", quoting_escaped},
        {"the first failing file stops the program",
         shader_tree({{"vertex.glsl", file_with(bad_syntax)}, {"gyrel.glsl", left_out}}), vertex_log + "\n",
         compile_failure("shaders/vertex.glsl", vertex_log, 2)},
        {"drawing program fails to link", shader_tree({{"fragment.glsl", file_with(fragment_reads_missing_input)}}),
         missing_input_log + "\n", link_failure("shaders/vertex.glsl and shaders/fragment.glsl", missing_input_log)},
        // the first of its 200 errors is on line 5
        {"log longer than 1023 characters is cut", shader_tree({{"gyrel.glsl", file_with(many_errors())}}),
         long_log.substr(0, 1023) + "\n", compile_failure("shaders/gyrel.glsl", long_log, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(expect_exit(run_to_its_end(launch{.cwd = c.tree.dir.path}), 1, c.out, c.err));
    }
}

// Everything after a zero byte is invisible to the compiler: a source
// followed by a zero and garbage builds and runs.
TEST(e2e_shaders, a_zero_byte_hides_the_rest_of_a_source)
{
    std::string hidden = std::string(1, '\0') + "this is not glsl {{{";
    shader_tree tree({{"vertex.glsl", file_with(project_shader("vertex.glsl") + hidden)},
                      {"gyrel.glsl", file_with(project_shader("gyrel.glsl") + hidden)}});
    expect_runs_then_closes_cleanly(launch{.cwd = tree.dir.path});
}

std::string random_bytes(std::size_t n)
{
    std::mt19937 gen(20261222);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(gen());
    return s;
}

// Files that are no shader source, or an unusual one: each either builds
// and runs until the close request, or stops the program with status 1 and
// exactly the report given.
TEST(e2e_shaders, odd_files_run_or_stop_with_one_report)
{
    // valid source followed by a comment of 16 MiB
    std::string huge = project_shader("gyrel.glsl") + "/*" + std::string(16 << 20, 'x') + "*/\n";
    std::string binary = random_bytes(4096);
    struct {
        const char* label;
        std::string file;
        tree_entry entry;
        bool runs = false;
        std::string out = "", err = "";
    } const cases[] = {
        {.label = "a directory as the vertex file", .file = "vertex.glsl", .entry = a_directory,
         .err = open_failure("shaders/vertex.glsl", "Is a directory")},
        {.label = "a directory as the compute file", .file = "gyrel.glsl", .entry = a_directory,
         .err = open_failure("shaders/gyrel.glsl", "Is a directory")},
        {.label = "an empty fragment file", .file = "fragment.glsl", .entry = file_with(""),
         .out = compile_log(GL_FRAGMENT_SHADER, "") + "\n",
         .err = compile_failure("shaders/fragment.glsl", compile_log(GL_FRAGMENT_SHADER, ""), 1)},
        {.label = "random bytes as the vertex file", .file = "vertex.glsl", .entry = file_with(binary),
         .out = compile_log(GL_VERTEX_SHADER, binary) + "\n",
         .err = compile_failure("shaders/vertex.glsl", compile_log(GL_VERTEX_SHADER, binary))},
        {.label = "a very large compute file", .file = "gyrel.glsl", .entry = file_with(huge), .runs = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        shader_tree tree({{c.file, c.entry}});
        if (c.runs)
            expect_runs_then_closes_cleanly(launch{.cwd = tree.dir.path});
        else
            EXPECT_TRUE(expect_exit(run_to_its_end(launch{.cwd = tree.dir.path}), 1, c.out, c.err));
    }
}

TEST(e2e_shaders, an_unreadable_file_stops_it)
{
    shader_tree tree({});
    fs::permissions(tree.dir.path / "shaders" / "fragment.glsl", fs::perms::none);
    EXPECT_TRUE(expect_exit(run_to_its_end(tree.unprivileged_launch(tree.dir.path)), 1, "",
                            open_failure("shaders/fragment.glsl", "Permission denied")));
}

}  // namespace
