// SPDX-License-Identifier: MIT
// The shaders the program reads from shaders/, through the real program in
// shader trees of the test's own: a broken tree stops it with the exact
// output, its stream and the exit status, and nothing else written; odd
// files that still build run.  Expected info logs come from the same
// driver, compiling the same source in this test's own context.
#include "e2e_common.h"
#include "shader_tree.h"

#include <random>

namespace {

const std::string open_failure = "failed to open shader source file\n";
const std::string bad_syntax = "#version 430 core\nvoid main() { this is not glsl; }\n";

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

    struct {
        const char* label;
        shader_tree tree;
        std::string out, err;
    } const cases[] = {
        {"no shaders directory", shader_tree({}, shaders_dir::not_made), "", open_failure},
        {"fragment file missing after the vertex file compiled", shader_tree({{"fragment.glsl", left_out}}),
         "", open_failure},
        {"compute file missing", shader_tree({{"gyrel.glsl", left_out}}), "", open_failure},
        {"vertex stage fails to compile", shader_tree({{"vertex.glsl", file_with(bad_syntax)}}),
         compile_log(GL_VERTEX_SHADER, bad_syntax) + "\n", ""},
        {"fragment stage fails to compile", shader_tree({{"fragment.glsl", file_with(bad_syntax)}}),
         compile_log(GL_FRAGMENT_SHADER, bad_syntax) + "\n", ""},
        {"compute stage fails to compile", shader_tree({{"gyrel.glsl", file_with(bad_syntax)}}),
         compile_log(GL_COMPUTE_SHADER, bad_syntax) + "\n", ""},
        {"the first failing file stops the program",
         shader_tree({{"vertex.glsl", file_with(bad_syntax)}, {"gyrel.glsl", left_out}}),
         compile_log(GL_VERTEX_SHADER, bad_syntax) + "\n", ""},
        {"drawing program fails to link", shader_tree({{"fragment.glsl", file_with(fragment_reads_missing_input)}}),
         link_log(project_shader("vertex.glsl"), fragment_reads_missing_input) + "\n", ""},
        {"log longer than 1023 characters is cut", shader_tree({{"gyrel.glsl", file_with(many_errors())}}),
         long_log.substr(0, 1023) + "\n", ""},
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
        {.label = "a directory as the vertex file", .file = "vertex.glsl", .entry = a_directory, .err = open_failure},
        {.label = "a directory as the compute file", .file = "gyrel.glsl", .entry = a_directory, .err = open_failure},
        {.label = "an empty fragment file", .file = "fragment.glsl", .entry = file_with(""),
         .out = compile_log(GL_FRAGMENT_SHADER, "") + "\n"},
        {.label = "random bytes as the vertex file", .file = "vertex.glsl", .entry = file_with(binary),
         .out = compile_log(GL_VERTEX_SHADER, binary) + "\n"},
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
    EXPECT_TRUE(expect_exit(run_to_its_end(tree.unprivileged_launch(tree.dir.path)), 1, "", open_failure));
}

}  // namespace
