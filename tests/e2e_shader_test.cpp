// Shader building through the real program, in broken shader trees: the
// exact output, its stream and the exit status, and nothing else written.
// Expected info logs come from the same driver, compiling the same source
// in this test's own context.
#include "e2e_common.h"
#include "gl_context.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string project_shader(const char* name) { return read_file(fs::path(source_dir()) / "shaders" / name); }

// A working directory holding shaders/ with the given files; a file mapped
// to nullopt is left out, and no shaders/ at all when with_dir is false.
struct shader_tree {
    fs::path root;

    explicit shader_tree(const std::map<std::string, std::optional<std::string>>& files, bool with_dir = true)
    {
        char tmpl[] = "/tmp/gyrel-tree-XXXXXX";
        root = mkdtemp(tmpl);
        if (!with_dir)
            return;
        fs::create_directory(root / "shaders");
        for (const char* name : {"vertex.glsl", "fragment.glsl", "gyrel.glsl"}) {
            auto it = files.find(name);
            std::optional<std::string> content = it == files.end() ? project_shader(name) : it->second;
            if (content)
                std::ofstream(root / "shaders" / name, std::ios::binary) << *content;
        }
    }
    ~shader_tree() { fs::remove_all(root); }
};

// The log the driver gives for a failed compilation, read whole.
std::string compile_log(GLenum type, const std::string& source)
{
    shared_window();
    GLuint id = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(id, 1, &text, nullptr);
    glCompileShader(id);
    GLint ok = 1, length = 0;
    glGetShaderiv(id, GL_COMPILE_STATUS, &ok);
    glGetShaderiv(id, GL_INFO_LOG_LENGTH, &length);
    std::string log(std::size_t(std::max(length, 1)), '\0');
    glGetShaderInfoLog(id, length, nullptr, log.data());
    glDeleteShader(id);
    EXPECT_EQ(ok, 0) << "the broken source compiled";
    return log.c_str();
}

std::string link_log(const std::string& vertex, const std::string& fragment)
{
    shared_window();
    GLuint program = glCreateProgram();
    for (auto [type, src] : {std::pair{GLenum(GL_VERTEX_SHADER), &vertex}, {GLenum(GL_FRAGMENT_SHADER), &fragment}}) {
        GLuint id = glCreateShader(type);
        const char* text = src->c_str();
        glShaderSource(id, 1, &text, nullptr);
        glCompileShader(id);
        glAttachShader(program, id);
    }
    glLinkProgram(program);
    GLint ok = 1, length = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(std::size_t(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    EXPECT_EQ(ok, 0) << "the broken pair linked";
    return log.c_str();
}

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
        {"no shaders directory", shader_tree({}, false), "", open_failure},
        {"fragment file missing after the vertex file compiled", shader_tree({{"fragment.glsl", std::nullopt}}),
         "", open_failure},
        {"compute file missing", shader_tree({{"gyrel.glsl", std::nullopt}}), "", open_failure},
        {"vertex stage fails to compile", shader_tree({{"vertex.glsl", bad_syntax}}),
         compile_log(GL_VERTEX_SHADER, bad_syntax) + "\n", ""},
        {"fragment stage fails to compile", shader_tree({{"fragment.glsl", bad_syntax}}),
         compile_log(GL_FRAGMENT_SHADER, bad_syntax) + "\n", ""},
        {"compute stage fails to compile", shader_tree({{"gyrel.glsl", bad_syntax}}),
         compile_log(GL_COMPUTE_SHADER, bad_syntax) + "\n", ""},
        {"the first failing file stops the program",
         shader_tree({{"vertex.glsl", bad_syntax}, {"gyrel.glsl", std::nullopt}}),
         compile_log(GL_VERTEX_SHADER, bad_syntax) + "\n", ""},
        {"drawing program fails to link", shader_tree({{"fragment.glsl", fragment_reads_missing_input}}),
         link_log(project_shader("vertex.glsl"), fragment_reads_missing_input) + "\n", ""},
        {"log longer than 1023 characters is cut", shader_tree({{"gyrel.glsl", many_errors()}}),
         long_log.substr(0, 1023) + "\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        gyrel_process p = start_gyrel({}, c.tree.root);
        run_result r = wait_gyrel(p, window_timeout_s);
        EXPECT_FALSE(r.timed_out);
        EXPECT_TRUE(r.exited) << "signal " << r.signal;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

// Everything after a zero byte is invisible to the compiler: a source
// followed by a zero and garbage builds and runs.
TEST(e2e_shader, zero_byte_hides_the_rest)
{
    std::string hidden = std::string(1, '\0') + "this is not glsl {{{";
    shader_tree tree({{"vertex.glsl", project_shader("vertex.glsl") + hidden},
                      {"gyrel.glsl", project_shader("gyrel.glsl") + hidden}});
    running_gyrel r;
    ASSERT_NO_FATAL_FAILURE(start_with_window(r, {}, tree.root));
    run_result res = close_gyrel(r);
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, "");
}

}  // namespace
