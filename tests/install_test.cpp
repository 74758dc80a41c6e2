// The installed program, as a user meets it: `cmake --install` into a
// fresh prefix, then bin/gyrel started from a directory without shaders/,
// its command line, Escape, the desktop entry and the manual page.  Every
// run is the real installed tree on the real X display.
#include "commands.h"
#include "e2e_common.h"
#include "temp_files.h"

#include <filesystem>
#include <optional>

#ifndef GYREL_BUILD_DIR
#error "GYREL_BUILD_DIR must name the build tree to install from"
#endif

namespace fs = std::filesystem;

namespace {

// A scratch directory: the installed prefix and a working directory that
// holds no shaders/, both removed afterwards.  Installs once per test.
struct installed_tree {
    temp_dir scratch;
    fs::path root = scratch.path;
    fs::path prefix = root / "prefix";
    fs::path cwd = root / "a working dir";
    command_result install;

    installed_tree()
    {
        fs::create_directory(cwd);
        install = run_command(quoted(GYREL_CMAKE) + " --install " + quoted(GYREL_BUILD_DIR) + " --prefix " + quoted(prefix));
    }

    std::string gyrel() const { return (prefix / "bin" / "gyrel").string(); }
    // Writes a file of the working directory, making the directories on
    // its way.
    void file(const fs::path& relative, const std::string& content) const
    {
        fs::create_directories((cwd / relative).parent_path());
        scratch.file(cwd.filename() / relative, content);
    }
};

#define ASSERT_INSTALLED(t) ASSERT_EQ((t).install.status, 0) << (t).install.output

TEST(install, tree_holds_the_program_its_shaders_desktop_entry_icon_and_manual)
{
    installed_tree t;
    ASSERT_INSTALLED(t);
    struct {
        const char* path;
        bool executable;
    } const files[] = {
        {"bin/gyrel", true},
        {"libexec/gyrel/gyrel", true},
        {"share/gyrel/shaders/vertex.glsl", false},
        {"share/gyrel/shaders/fragment.glsl", false},
        {"share/gyrel/shaders/gyrel.glsl", false},
        {"share/applications/gyrel.desktop", false},
        {"share/icons/hicolor/256x256/apps/gyrel.png", false},
        {"share/man/man6/gyrel.6.gz", false},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        fs::path p = t.prefix / f.path;
        ASSERT_TRUE(fs::is_regular_file(p));
        bool x = (fs::status(p).permissions() & fs::perms::others_exec) != fs::perms::none;
        EXPECT_EQ(x, f.executable);
    }
    for (const char* shader : {"vertex.glsl", "fragment.glsl", "gyrel.glsl"})
        EXPECT_EQ(read_file(t.prefix / "share/gyrel/shaders" / shader),
                  read_file(fs::path(source_dir()) / "shaders" / shader))
            << shader;

    // The icon is a 256 x 256 PNG: the signature, then the IHDR chunk's
    // big-endian width and height.
    std::string png = read_file(t.prefix / "share/icons/hicolor/256x256/apps/gyrel.png");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\1\0\0\0\1\0", 8));
}

// Started from a directory that holds no shaders/, the installed gyrel
// runs in both modes; data-file paths mean what they mean there.
TEST(install, runs_from_any_directory_in_both_modes)
{
    installed_tree t;
    ASSERT_INSTALLED(t);
    t.file("data", "abcdefgh");
    t.file("sub dir/more data", "\x40\x41\x42");
    fs::create_symlink(t.gyrel(), t.root / "linked-gyrel");
    fs::path moved = t.root / "moved prefix";
    fs::copy(t.prefix, moved, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    ASSERT_FALSE(fs::exists(t.cwd / "shaders"));

    struct {
        const char* label;
        std::string binary;
        std::vector<std::string> args;
    } const cases[] = {
        {"clock mode", t.gyrel(), {}},
        {"file mode, a relative path", t.gyrel(), {"data"}},
        {"file mode, a relative path into a directory with a space", t.gyrel(), {"sub dir/more data"}},
        {"file mode, a relative path after --", t.gyrel(), {"--", "data"}},
        {"file mode, /dev/stdin", t.gyrel(), {"/dev/stdin"}},
        {"through a symbolic link to bin/gyrel", (t.root / "linked-gyrel").string(), {"data"}},
        {"the installed tree moved elsewhere", (moved / "bin/gyrel").string(), {"data"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        expect_runs_then_closes_cleanly(launch{.args = c.args, .cwd = t.cwd, .binary = c.binary});
    }
}

// The program under libexec is the one the tests of the build tree know:
// it reads shaders/ under its own working directory, and ends without them.
TEST(install, failures_name_what_is_missing)
{
    installed_tree t;
    ASSERT_INSTALLED(t);
    const std::string no_shaders = "failed to open shader source file\n";
    fs::path broken = t.root / "broken prefix";
    fs::copy(t.prefix, broken, fs::copy_options::recursive);
    fs::remove(broken / "share/gyrel/shaders/gyrel.glsl");
    fs::path gutted = t.root / "gutted prefix";
    fs::copy(t.prefix, gutted, fs::copy_options::recursive);
    fs::remove_all(gutted / "share/gyrel");

    struct {
        const char* label;
        std::string binary;
        std::vector<std::string> args;
        std::string err;
    } const cases[] = {
        {"a missing relative data file", t.gyrel(), {"missing"},
         "failed to open data file \"" + (t.cwd / "missing").string() + "\": No such file or directory\n"},
        {"the program itself away from its shaders", (t.prefix / "libexec/gyrel/gyrel").string(), {}, no_shaders},
        {"an installed tree that lost a shader", (broken / "bin/gyrel").string(), {}, no_shaders},
        {"an installed tree that lost its data directory", (gutted / "bin/gyrel").string(), {},
         "gyrel: " + (gutted / "bin/../share/gyrel").string() + " is missing: the installation is incomplete\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        gyrel_process p = start_gyrel(launch{.args = c.args, .cwd = t.cwd, .binary = c.binary});
        EXPECT_TRUE(expect_exit(wait_gyrel(p, window_timeout_s), 1, "", c.err));
    }
}

// The command line is read before anything else: every case that does not
// run is answered with no display at all.
TEST(install, command_line)
{
    installed_tree t;
    ASSERT_INSTALLED(t);
    const std::string usage = "usage: gyrel [DATA-FILE]\n";
    auto unknown = [](const std::string& arg) { return "gyrel: unknown option '" + arg + "' (see gyrel --help)\n"; };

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
        {.label = "--help",
         .args = {"--help"},
         .out = std::nullopt,
         .out_has = {"usage: gyrel [DATA-FILE]\n", "\n  --help ", "\n  --version ", "\n  -- ", "Escape"}},
        {.label = "--help among other arguments",
         .args = {"a", "--help", "b"},
         .out = std::nullopt,
         .out_has = {"usage: gyrel"}},
        {.label = "--help where a file of that name exists",
         .files = {"--help"},
         .args = {"--help"},
         .out = std::nullopt,
         .out_has = {"usage: gyrel"}},
        {.label = "--version", .args = {"--version"}, .out = "gyrel " GYREL_VERSION "\n"},
        {.label = "an unknown short option", .args = {"-x"}, .status = 1, .err = unknown("-x")},
        {.label = "an unknown long option", .args = {"--verbose"}, .status = 1, .err = unknown("--verbose")},
        {.label = "a lone dash", .args = {"-"}, .status = 1, .err = unknown("-")},
        {.label = "an option after a data file",
         .files = {"data"},
         .args = {"data", "-x"},
         .status = 1,
         .err = unknown("-x")},
        {.label = "two data files", .args = {"a", "b"}, .status = 1, .err = usage},
        {.label = "two data files after --", .args = {"--", "-x", "-y"}, .status = 1, .err = usage},
        {.label = "a file named -x, after --", .files = {"-x"}, .args = {"--", "-x"}, .runs = true},
        {.label = "a file named -x, alone", .files = {"-x"}, .args = {"-x"}, .runs = true},
        {.label = "a file named --help, after --", .files = {"--help"}, .args = {"--", "--help"}, .runs = true},
        {.label = "a second -- is a data file", .files = {"--"}, .args = {"--", "--"}, .runs = true},
    };
    // Each case's working directory, under the scratch directory, made anew.
    const fs::path case_dir = "cwd-for-case";
    const fs::path dir = t.root / case_dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir);
        fs::create_directory(dir);
        for (const std::string& f : c.files)
            t.scratch.file(case_dir / f, "abc");
        if (c.runs) {
            expect_runs_then_closes_cleanly(launch{.args = c.args, .cwd = dir, .binary = t.gyrel()});
            continue;
        }
        gyrel_process p =
            start_gyrel(launch{.args = c.args, .cwd = dir, .env = {"DISPLAY", "WAYLAND_DISPLAY"}, .binary = t.gyrel()});
        run_result res = wait_gyrel(p, window_timeout_s);
        // Without an exact text, standard output is checked by its parts.
        EXPECT_TRUE(expect_exit(res, c.status, c.out.value_or(res.out), c.err));
        for (const std::string& part : c.out_has)
            EXPECT_NE(res.out.find(part), std::string::npos) << "no \"" << part << "\" in\n" << res.out;
    }
}

// Escape ends the program as the close button does; other keys do nothing.
TEST(install, escape_closes_the_window_and_other_keys_do_not)
{
    installed_tree t;
    ASSERT_INSTALLED(t);
    t.file("data", "abcdefgh");
    struct {
        const char* label;
        std::vector<std::string> args;
    } const escape_cases[] = {
        {"clock mode", {}},
        {"file mode", {"data"}},
    };
    for (const auto& c : escape_cases) {
        SCOPED_TRACE(c.label);
        expect_runs_then_closes_cleanly(launch{.args = c.args, .cwd = t.cwd, .binary = t.gyrel()}, "Escape");
    }

    running_gyrel r;
    ASSERT_TRUE(start_with_window(r, launch{.cwd = t.cwd, .binary = t.gyrel()}));
    for (const char* key : {"q", "space", "Return", "x"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(send_key(r.dpy, r.window, key));
        // a key's event is handled by the next event poll: three frames
        // later, the program must still be drawing
        EXPECT_TRUE(wait_for_new_frames(r, 3)) << "stopped drawing after a key that is not Escape";
        EXPECT_TRUE(gyrel_running(r.proc)) << "ended on a key that is not Escape";
    }
    EXPECT_TRUE(expect_exit(close_gyrel(r), 0, "", ""));
}

TEST(install, desktop_entry_validates_and_starts_the_installed_command)
{
    installed_tree t;
    ASSERT_INSTALLED(t);
    fs::path entry = t.prefix / "share/applications/gyrel.desktop";
    command_result v = run_command("desktop-file-validate " + quoted(entry));
    ASSERT_NE(v.status, 127) << "desktop-file-validate is missing: scripts/setup installs desktop-file-utils";
    EXPECT_EQ(v.status, 0) << v.output;
    EXPECT_EQ(v.output, "");

    // What the desktop runs: the Exec command found on the PATH, and the
    // Icon found in the hicolor theme.
    std::string text = read_file(entry);
    EXPECT_NE(text.find("\nExec=gyrel %f\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=gyrel\n"), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(t.prefix / "share/icons/hicolor/256x256/apps/gyrel.png"));
    command_result by_name =
        run_command("cd " + quoted(t.cwd) + " && PATH=" + quoted(t.prefix / "bin") + ":/usr/bin:/bin gyrel --version");
    EXPECT_EQ(by_name.status, 0);
    EXPECT_EQ(by_name.output, "gyrel " GYREL_VERSION "\n");
}

// The manual page is a gzip file that renders without a warning.
TEST(install, manual_page_renders_without_warnings)
{
    installed_tree t;
    ASSERT_INSTALLED(t);
    fs::path page = t.prefix / "share/man/man6/gyrel.6.gz";
    command_result text = run_command("gzip -dc " + quoted(page));
    ASSERT_EQ(text.status, 0) << text.output;
    EXPECT_EQ(text.output.substr(0, 12), ".TH GYREL 6 ");
    for (const char* section : {"\n.SH DATA FILE\n", "\n.SH ENDING IT\n", "\n.SH EXIT STATUS\n", "\n.SH DIAGNOSTICS\n"})
        EXPECT_NE(text.output.find(section), std::string::npos) << section;
    EXPECT_NE(text.output.find("gyrel " GYREL_VERSION), std::string::npos);

    ASSERT_TRUE(have_command("groff")) << "groff is missing: scripts/setup installs groff-base";
    command_result g = run_command("gzip -dc " + quoted(page) + " | groff -man -ww -z");
    EXPECT_EQ(g.status, 0);
    EXPECT_EQ(g.output, "") << "groff's warnings";
}

}  // namespace
