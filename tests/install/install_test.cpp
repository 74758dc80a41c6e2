// SPDX-License-Identifier: MIT
// What installing adds, as a user meets it: `cmake --install` into a fresh
// prefix, then bin/gyrel started from a directory without shaders/, from a
// link or a moved tree; its data directory found or said to be missing;
// its data file read and its pictures saved where the user stands; the
// desktop entry, icons and metainfo, and the manual page.  Every run is
// the real installed tree on the real X display.  What the program does
// however it was started (its command line, keys, pictures) is tested on
// the built program in tests/e2e/; the way back out: uninstall_test.cpp.
#include "commands.h"
#include "e2e_common.h"
#include "messages.h"
#include "png_file.h"
#include "temp_files.h"
#include "version.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The hicolor sizes of the icon, in pixels.
constexpr int icon_sizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

TEST(install, tree_holds_the_program_its_shaders_and_what_the_desktop_needs)
{
    installed_tree t;
    ASSERT_INSTALLED(t);
    std::set<std::string> expected = {
        "bin/gyrel",
        "share/gyrel/shaders/vertex.glsl",
        "share/gyrel/shaders/fragment.glsl",
        "share/gyrel/shaders/gyrel.glsl",
        "share/gyrel/shaders/pen_vertex.glsl",
        "share/gyrel/shaders/pen_fragment.glsl",
        "share/applications/gyrel.desktop",
        "share/applications/screensavers/gyrel.desktop",
        "share/xscreensaver/config/gyrel.xml",
        "libexec/xscreensaver/gyrel",
        "share/metainfo/org.example.gyrel.metainfo.xml",
        "share/icons/hicolor/scalable/apps/gyrel.svg",
        "share/man/man1/gyrel.1.gz",
        "share/bash-completion/completions/gyrel",
        "share/doc/gyrel/copyright",
        "share/doc/gyrel/changelog.gz",
    };
    for (int size : icon_sizes)
        expected.insert("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/gyrel.png");
    EXPECT_EQ(files_below(t.prefix), expected);
    for (const std::string& f : expected) {
        SCOPED_TRACE(f);
        bool x = (fs::status(t.prefix / f).permissions() & fs::perms::others_exec) != fs::perms::none;
        EXPECT_EQ(x, f == "bin/gyrel" || f == "libexec/xscreensaver/gyrel");
    }
    // xscreensaver's mode is the program itself, through a relative link
    // that holds wherever the tree is.
    EXPECT_TRUE(fs::is_symlink(t.prefix / "libexec/xscreensaver/gyrel"));
    EXPECT_EQ(fs::read_symlink(t.prefix / "libexec/xscreensaver/gyrel"), "../../bin/gyrel");
    for (const char* shader : {"vertex.glsl", "fragment.glsl", "gyrel.glsl", "pen_vertex.glsl", "pen_fragment.glsl"})
        EXPECT_EQ(read_file(t.prefix / "share/gyrel/shaders" / shader),
                  read_file(fs::path(source_dir()) / "shaders" / shader))
            << shader;
}

// Each icon is a PNG of its directory's size with an alpha channel: a tile
// with transparent corners, holding the curve in the point colour, opaque,
// at every size; the scalable one is valid SVG and renders the same way.
TEST(install, icons_at_every_size_with_transparency)
{
    installed_tree t;
    ASSERT_INSTALLED(t);
    ASSERT_TRUE(have_command("rsvg-convert")) << "rsvg-convert is missing: scripts/setup installs librsvg2-bin";
    ASSERT_TRUE(have_command("xmllint")) << "xmllint is missing: scripts/setup installs libxml2-utils";
    fs::path hicolor = t.prefix / "share/icons/hicolor";
    fs::path scalable = hicolor / "scalable/apps/gyrel.svg";
    command_result valid = run_command("xmllint --noout " + quoted(scalable));
    EXPECT_EQ(valid.status, 0) << valid.output;
    fs::path rendered = t.root / "scalable-64.png";
    command_result r = run_command("rsvg-convert -w 64 -h 64 " + quoted(scalable) + " -o " + quoted(rendered));
    EXPECT_EQ(r.status, 0) << r.output;

    struct icon {
        std::string label;
        fs::path path;
        int size;
    };
    std::vector<icon> icons{{"scalable, rendered at 64", rendered, 64}};
    for (int size : icon_sizes)
        icons.push_back({std::to_string(size) + " px", hicolor / (std::to_string(size) + "x" + std::to_string(size)) / "apps/gyrel.png", size});
    for (const icon& i : icons) {
        SCOPED_TRACE(i.label);
        png_picture pic = read_png(i.path.string());
        ASSERT_TRUE(pic.read) << i.path;
        EXPECT_EQ(pic.width, i.size);
        EXPECT_EQ(pic.height, i.size);
        EXPECT_EQ(pic.colour_type, PNG_COLOR_TYPE_RGBA);
        for (auto [x, y] : {std::pair{0, 0}, {i.size - 1, 0}, {0, i.size - 1}, {i.size - 1, i.size - 1}})
            EXPECT_EQ(pic.at(x, y)[3], 0) << "corner (" << x << ", " << y << ") is not transparent";
        // The curve, opaque in the point colour: at 16 px a line of about
        // two pixels round the curve is some 30 pixels; a haze of thin
        // lines blended into the tile would have none.
        int curve = 0;
        for (int y = 0; y < i.size; ++y)
            for (int x = 0; x < i.size; ++x)
                curve += pic.at(x, y)[3] == 255 && near_colour(pic.at(x, y), point_colour, 12);
        EXPECT_GE(curve, i.size * 3 / 2) << "pixels of the curve's colour";
    }
}

// Started from a directory that holds no shaders/, the installed gyrel
// runs in both modes; data-file paths mean what they mean there.
// The dynamic loader that starts the system's programs: the interpreter
// /bin/sh names.
std::string dynamic_loader()
{
    command_result r = run_command("readelf -l /bin/sh | sed -n 's/.*Requesting program interpreter: \\(.*\\)]/\\1/p'");
    std::string path = r.output.substr(0, r.output.find('\n'));
    return path.empty() ? "/lib64/ld-linux-x86-64.so.2" : path;
}

TEST(install, runs_from_any_directory_in_both_modes)
{
    installed_tree t;
    ASSERT_INSTALLED(t);
    t.file("data", "abcdefgh");
    t.file("sub dir/more data", "\x40\x41\x42");
    fs::create_symlink(t.gyrel(), t.root / "linked-gyrel");
    // A backslash too: nothing on the way quotes or interprets the path.
    fs::path moved = t.root / "moved \\ prefix";
    fs::copy(t.prefix, moved, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    ASSERT_FALSE(fs::exists(t.cwd / "shaders"));

    // glibc's loader, started by hand, keeps blocks of its own for the
    // libraries GLFW opens, which LeakSanitizer reports at exit in the
    // sanitizer build: not the program's, and the only reports let pass.
    temp_file loader_leak("leak:dl_open_worker_begin\nleak:add_to_global_resize\nleak:_dl_map_object_deps\n");
    struct {
        const char* label;
        std::string binary;
        std::vector<std::string> args;
        std::vector<std::string> env = {};
    } const cases[] = {
        {"clock mode", t.gyrel(), {}},
        {"file mode, a relative path", t.gyrel(), {"data"}},
        {"file mode, a relative path into a directory with a space", t.gyrel(), {"sub dir/more data"}},
        {"file mode, a relative path after --", t.gyrel(), {"--", "data"}},
        {"file mode, /dev/stdin", t.gyrel(), {"/dev/stdin"}},
        {"file mode, - for standard input", t.gyrel(), {"-"}},
        {"through a symbolic link to bin/gyrel", (t.root / "linked-gyrel").string(), {"data"}},
        {"the installed tree moved elsewhere", (moved / "bin/gyrel").string(), {"data"}},
        // /proc/self/exe then names the loader, not the program
        {"started through the dynamic loader", dynamic_loader(), {t.gyrel(), "data"},
         {"LSAN_OPTIONS=suppressions=" + loader_leak.path + ":print_suppressions=0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        expect_runs_then_closes_cleanly(launch{.args = c.args, .cwd = t.cwd, .env = c.env, .binary = c.binary});
    }

    // The program finds its shaders without moving there: relative names
    // the user or the environment gives it keep their meaning, and a core
    // dump lands where the user stands.
    running_gyrel r;
    ASSERT_TRUE(start_with_window(r, launch{.args = {"data"}, .cwd = t.cwd, .binary = t.gyrel()}));
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(r.proc.pid) + "/cwd"), fs::canonical(t.cwd));
    EXPECT_TRUE(expect_exit(close_gyrel(r), 0, "", ""));
}

// What the installed program says when its tree, or the data file it is
// given, is not there to be had.
TEST(install, failures_name_what_is_missing)
{
    installed_tree t;
    ASSERT_INSTALLED(t);
    fs::path broken = t.root / "broken prefix";
    fs::copy(t.prefix, broken, fs::copy_options::recursive);
    fs::remove(broken / "share/gyrel/shaders/gyrel.glsl");
    // The historic line, then the file as the program opened it: under its
    // own place, found through /proc/self/exe.
    const std::string no_shaders = "failed to open shader source file\ngyrel: "
                                 + (fs::canonical(broken) / "share/gyrel/shaders/gyrel.glsl").string()
                                 + ": No such file or directory\n";
    fs::path gutted = t.root / "gutted prefix";
    fs::copy(t.prefix, gutted, fs::copy_options::recursive);
    fs::remove_all(gutted / "share/gyrel");
    fs::path locked = t.root / "locked prefix";
    fs::copy(t.prefix, locked, fs::copy_options::recursive);
    fs::permissions(locked / "share/gyrel", fs::perms::none);
    // Root enters any directory whatever its mode: there the unreadable
    // tree is run as nobody, who must reach it.
    unsigned uid = geteuid() == 0 ? 65534 : 0;
    fs::permissions(t.root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                | fs::perms::others_read | fs::perms::others_exec);
    auto data_dir_error = [](const fs::path& dir, const std::string& reason) {
        return "gyrel: cannot use the data directory \"" + dir.string() + "\": " + reason + "\n";
    };

    struct {
        const char* label;
        std::string binary;
        std::vector<std::string> args = {};
        std::string err;
        unsigned uid = 0;
    } const cases[] = {
        {.label = "a missing relative data file", .binary = t.gyrel(), .args = {"missing"},
         .err = "gyrel: failed to open data file \"missing\": No such file or directory\n"},
        {.label = "an installed tree that lost a shader", .binary = (broken / "bin/gyrel").string(), .err = no_shaders},
        {.label = "an installed tree that lost its data directory", .binary = (gutted / "bin/gyrel").string(),
         .err = data_dir_error(gutted / "share/gyrel", "No such file or directory")},
        {.label = "an installed tree whose data directory cannot be read", .binary = (locked / "bin/gyrel").string(),
         .err = data_dir_error(locked / "share/gyrel", "Permission denied"), .uid = uid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(expect_exit(run_to_its_end(launch{.args = c.args, .cwd = t.cwd, .uid = c.uid, .binary = c.binary}), 1, "", c.err));
    }
    // Few descriptors left: the program runs with what it needs, and with
    // fewer says so in one line of its own.
    SCOPED_TRACE("descriptors");
    expect_runs_then_closes_cleanly(
        launch{.args = {"--nofile=11", t.gyrel()}, .cwd = t.cwd, .binary = "/usr/bin/prlimit"});
    run_result res = run_to_its_end(launch{.args = {"--nofile=6", t.gyrel()}, .cwd = t.cwd, .binary = "/usr/bin/prlimit"});
    EXPECT_TRUE(expect_exit(res, 1, "", res.err));
    EXPECT_EQ(res.err.rfind("gyrel: failed to ", 0), 0u) << res.err;
    EXPECT_EQ(std::count(res.err.begin(), res.err.end(), '\n'), 1) << res.err;
}

// The data file is opened where the user stands, before the program moves
// to its data directory: whatever the environment says of that place, a
// directory that is gone, or paths too long to be made absolute.
TEST(install, data_file_is_read_where_the_user_stands)
{
    installed_tree t;
    ASSERT_INSTALLED(t);
    t.file("data", "abcdefgh");
    {
        SCOPED_TRACE("PWD naming another place, as some build tools set it");
        expect_runs_then_closes_cleanly(
            launch{.args = {"data"}, .cwd = t.cwd, .env = {"PWD=/proc/self/cwd"}, .binary = t.gyrel()});
    }
    {
        SCOPED_TRACE("a working directory of 1632 characters and a relative path of 3367");
        // Together 5000 characters, past the 4096 a path may have: made
        // absolute, the path could not be opened, and neither can this
        // test make it but one directory at a time.
        fs::path deep = t.cwd;
        while (deep.string().size() + 200 < 1632)
            deep /= std::string(199, 'd');
        deep /= std::string(1632 - deep.string().size() - 1, 'e');
        ASSERT_EQ(deep.string().size(), 1632u);
        fs::create_directories(deep);
        std::vector<std::string> parts;
        std::size_t length = 0;
        while (length + 200 < 3367 - 5)
            parts.push_back(std::string(199, 'r')), length += 200;
        parts.push_back(std::string(3367 - length - 5, 's'));  // then "/data"
        fs::path relative;
        int dir_fd = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(dir_fd, 0);
        for (const std::string& part : parts) {
            relative /= part;
            ASSERT_EQ(mkdirat(dir_fd, part.c_str(), 0755), 0);
            int next = openat(dir_fd, part.c_str(), O_RDONLY | O_DIRECTORY);
            close(dir_fd);
            dir_fd = next;
            ASSERT_GE(dir_fd, 0);
        }
        relative /= "data";
        ASSERT_EQ(relative.string().size(), 3367u);
        int data_fd = openat(dir_fd, "data", O_WRONLY | O_CREAT, 0644);
        close(dir_fd);
        ASSERT_GE(data_fd, 0);
        ASSERT_EQ(write(data_fd, "abcdefgh", 8), 8);
        close(data_fd);
        expect_runs_then_closes_cleanly(launch{.args = {relative.string()}, .cwd = deep.string(), .binary = t.gyrel()});
    }
    {
        SCOPED_TRACE("a working directory that is gone");
        // ../etc/hostname from a removed directory names nothing: it must
        // not become /etc/hostname, nor rel /rel.
        fs::path gone = t.root / "gone";
        for (const char* name : {"../etc/hostname", "rel"}) {
            SCOPED_TRACE(name);
            fs::create_directory(gone);
            run_result res = run_to_its_end(launch{
                .args = {"-c", "cd \"$1\" && rmdir \"$1\" && exec \"$0\" \"$2\"", t.gyrel(), gone.string(), name},
                .binary = "/bin/sh"});
            EXPECT_TRUE(expect_exit(res, 1, "",
                                    std::string("gyrel: failed to open data file \"") + name
                                        + "\": No such file or directory\n"));
        }
    }
}

// What the screensavers read: xscreensaver's description of the mode, as
// XML its settings program can parse, naming the program and the options
// it offers; the MATE and Xfce savers' entry, valid for the desktop's own
// validator (which hints, as for every saver's entry, that Screensaver is
// no main category of a menu), starting the program in its --root mode.
TEST(install, screensaver_descriptions_name_the_mode)
{
    installed_tree t;
    ASSERT_INSTALLED(t);
    ASSERT_TRUE(have_command("xmllint")) << "xmllint is missing: scripts/setup installs libxml2-utils";
    fs::path xml = t.prefix / "share/xscreensaver/config/gyrel.xml";
    command_result valid = run_command("xmllint --noout " + quoted(xml));
    EXPECT_EQ(valid.status, 0) << valid.output;
    EXPECT_EQ(xml_value(xml, "/screensaver/@name"), "gyrel");
    EXPECT_EQ(xml_value(xml, "/screensaver/command/@arg"), "--root");
    // Each option it offers is one the program takes (--help lists it).
    run_result help = run_to_its_end(launch{.args = {"--help"}, .cwd = t.cwd, .binary = t.gyrel()});
    std::string text = read_file(xml);
    for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
        std::string option = text.substr(at, text.find_first_of(" \"%", at) - at);
        if (option != "--" && option.rfind("-->", 0) != 0) {
            EXPECT_NE(help.out.find(option), std::string::npos) << option << " is offered but not in --help";
        }
    }

    fs::path entry = t.prefix / "share/applications/screensavers/gyrel.desktop";
    command_result v = run_command("desktop-file-validate " + quoted(entry));
    ASSERT_NE(v.status, 127) << "desktop-file-validate is missing: scripts/setup installs desktop-file-utils";
    EXPECT_EQ(v.status, 0) << v.output;
    EXPECT_EQ(v.output.find("error:"), std::string::npos) << v.output;
    EXPECT_EQ(v.output.find("warning:"), std::string::npos) << v.output;
    std::string desktop = read_file(entry);
    EXPECT_NE(desktop.find("\nExec=gyrel --root\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("\nCategories=Screensaver;\n"), std::string::npos) << desktop;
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
    EXPECT_EQ(by_name.output.substr(0, by_name.output.find('\n')), "gyrel " GYREL_VERSION);
}

// The S key and a relative snapshot name save where the user started the
// installed command, never in the data directory it runs in.
TEST(install, frames_are_saved_where_the_user_stands)
{
    installed_tree t;
    ASSERT_INSTALLED(t);
    fs::path data_dir = t.prefix / "share/gyrel";
    const std::set<std::string> data_files = files_below(data_dir);
    {
        SCOPED_TRACE("the S key");
        running_gyrel r;
        ASSERT_TRUE(start_with_window(r, launch{.cwd = t.cwd, .binary = t.gyrel()}));
        ASSERT_TRUE(send_key(r.dpy, r.window, "s"));
        wait_for_output_line(r.proc);
        run_result res = close_gyrel(r);
        saved_frame_line line = split_saved_line(res.out.substr(0, res.out.find('\n')));
        fs::path saved = line.path;
        EXPECT_TRUE(expect_exit(res, 0, saved.string() + ": " + line.recipe + "\n", ""))
            << "one line: the saved path and its recipe";
        EXPECT_EQ(line.recipe.rfind("the ", 0), 0u) << res.out;
        EXPECT_EQ(saved.parent_path(), fs::canonical(t.cwd));
        EXPECT_EQ(saved.filename().string().rfind("gyrel-", 0), 0u) << saved;
        EXPECT_TRUE(read_png(saved.string()).read) << saved;
    }
    {
        SCOPED_TRACE("--snapshot with a relative name");
        EXPECT_TRUE(expect_exit(run_to_its_end(launch{.args = {"--snapshot", "shot.svg"}, .cwd = t.cwd, .binary = t.gyrel()}), 0, "", ""));
        EXPECT_TRUE(fs::is_regular_file(t.cwd / "shot.svg"));
    }
    EXPECT_EQ(files_below(data_dir), data_files) << "a file was left in the data directory";
}

// AppStream's own validator passes the metainfo, with no remark.
TEST(install, metainfo_validates)
{
    installed_tree t;
    ASSERT_INSTALLED(t);
    ASSERT_TRUE(have_command("appstreamcli")) << "appstreamcli is missing: scripts/setup installs appstream";
    command_result v =
        run_command("appstreamcli validate --no-net --pedantic " + quoted(t.prefix / "share/metainfo/org.example.gyrel.metainfo.xml"));
    EXPECT_EQ(v.status, 0) << v.output;
    EXPECT_NE(v.output.find("Validation was successful"), std::string::npos) << v.output;
    EXPECT_EQ(v.output.find("\nI:"), std::string::npos) << v.output;
    EXPECT_EQ(v.output.find("\nP:"), std::string::npos) << v.output;
}

// The manual page is a gzip file in section 1 that renders without a
// warning, and says what the installed command can print.
TEST(install, manual_page_renders_without_warnings)
{
    installed_tree t;
    ASSERT_INSTALLED(t);
    fs::path page = t.prefix / "share/man/man1/gyrel.1.gz";
    command_result text = run_command("gzip -dc " + quoted(page));
    ASSERT_EQ(text.status, 0) << text.output;
    EXPECT_NE(text.output.find("\n.TH GYREL 1 "), std::string::npos) << text.output.substr(0, 80);
    for (const char* section : {"\n.SH DATA FILE\n", "\n.SH OPTIONS\n", "\n.SH KEYS\n", "\n.SH ENDING IT\n", "\n.SH OFFSCREEN\n",
                                "\n.SH EXIT STATUS\n", "\n.SH DIAGNOSTICS\n", "\n.SH FILES\n", "\n.SH SEE ALSO\n"})
        EXPECT_NE(text.output.find(section), std::string::npos) << section;
    EXPECT_NE(text.output.find("gyrel " GYREL_VERSION), std::string::npos);

    ASSERT_TRUE(have_command("groff")) << "groff is missing: scripts/setup installs groff-base";
    command_result g = run_command("gzip -dc " + quoted(page) + " | groff -man -ww -z");
    EXPECT_EQ(g.status, 0);
    EXPECT_EQ(g.output, "") << "groff's warnings";

    // As a reader sees it: the files of the desktop, and every line the
    // program can print of its own, from the program's own table: each
    // fixed piece of a message (the text between its printf conversions)
    // stands in the manual, where the conversions are named.  Filled lines
    // are broken (rendered without hyphenation) and justified: every run of
    // white space counts as one.
    command_result shown = run_command("gzip -dc " + quoted(page) + " | groff -man -Tutf8 -rHY=0 -P-cbou", false);
    ASSERT_EQ(shown.status, 0);
    auto squeezed = [](const std::string& rendered) {
        std::string out;
        for (char c : rendered)
            if (!std::isspace(static_cast<unsigned char>(c)) || (!out.empty() && out.back() != ' '))
                out += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
        return out;
    };
    const std::string manual = squeezed(shown.output);
    for (const char* part : {"share/applications/gyrel.desktop", "share/icons/hicolor/", "scalable/apps/gyrel.svg",
                             "share/metainfo/org.example.gyrel.metainfo.xml"})
        EXPECT_NE(manual.find(part), std::string::npos) << part;
    // The pieces of a printf format between its conversions.
    auto fixed_pieces = [](const std::string& format) {
        std::vector<std::string> pieces(1);
        for (std::size_t i = 0; i < format.size(); ++i) {
            if (format[i] != '%') {
                pieces.back() += format[i];
                continue;
            }
            while (++i < format.size() && !std::isalpha(static_cast<unsigned char>(format[i])))
                ;
            pieces.emplace_back();
        }
        return pieces;
    };
    for (const message_entry& m : all_messages) {
        for (const std::string& piece : fixed_pieces(m.text)) {
            std::string fixed = squeezed(piece);
            while (!fixed.empty() && fixed.back() == ' ')
                fixed.pop_back();
            if (fixed.size() >= 3) {
                EXPECT_NE(manual.find(fixed), std::string::npos) << m.name << ": \"" << fixed << "\" is not in the manual";
            }
        }
    }
}

}  // namespace
