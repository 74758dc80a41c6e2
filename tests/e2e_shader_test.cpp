// SPDX-License-Identifier: MIT
// Shader building through the real program, in broken shader trees: the
// exact output, its stream and the exit status, and nothing else written.
// Expected info logs come from the same driver, compiling the same source
// in this test's own context.
#include "e2e_common.h"
#include "shader_tree.h"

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

TEST(e2e_shader, broken_trees_stop_with_the_exact_report)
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
TEST(e2e_shader, zero_byte_hides_the_rest)
{
    std::string hidden = std::string(1, '\0') + "this is not glsl {{{";
    shader_tree tree({{"vertex.glsl", file_with(project_shader("vertex.glsl") + hidden)},
                      {"gyrel.glsl", file_with(project_shader("gyrel.glsl") + hidden)}});
    expect_runs_then_closes_cleanly(launch{.cwd = tree.dir.path});
}

}  // namespace
