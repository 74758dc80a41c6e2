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
    gyrel_process p = start_gyrel(l);
    EXPECT_TRUE(expect_exit(wait_gyrel(p, window_timeout_s), 1, want.out, want.err));
}

std::string open_error(const std::string& path, const char* reason)
{
    return "failed to open data file \"" + path + "\": " + reason + "\n";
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
        {"missing", (s.path / "missing").string(), fails(open_error((s.path / "missing").string(), "No such file or directory"))},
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
    const std::string usage = "usage: gyrel [DATA-FILE]\n";
    struct {
        const char* label;
        std::vector<std::string> args;
        std::vector<std::string> env;  // changes, as start_gyrel takes them
        outcome want;
    } const cases[] = {
        {"none: time mode", {}, {}, runs},
        {"one data file", {"/dev/zero"}, {}, runs},
        {"an empty name", {""}, {}, fails(open_error("", "No such file or directory"))},
        {"two", {"/dev/zero", "/dev/zero"}, {}, fails(usage)},
        {"three", {"a", "b", "c"}, {}, fails(usage)},
        // before any window: even with no display the usage is what is said
        {"two, and no display", {"a", "b"}, {"DISPLAY"}, fails(usage)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        expect_outcome(launch{.args = c.args, .env = c.env}, c.want);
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
    fs::permissions(tree.dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                       | fs::perms::others_read | fs::perms::others_exec);
    // Root reads any file whatever its mode, and CI runs as root: there the
    // program runs as the unprivileged user nobody (uid 65534) instead.
    // nobody may not reach the build tree (a clone under /root or another
    // private directory), so it runs a copy of the program placed in the
    // tree, which it can reach.
    unsigned uid = 0;
    std::string binary = gyrel_binary();
    if (geteuid() == 0) {
        uid = 65534;
        binary = tree.dir.path / "gyrel";
        fs::copy_file(gyrel_binary(), binary);
    }
    expect_outcome(launch{.cwd = tree.dir.path, .uid = uid, .binary = binary},
                   fails("failed to open shader source file\n"));
}

}  // namespace
