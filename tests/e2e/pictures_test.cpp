// SPDX-License-Identifier: MIT
// Keeping what the program draws: --snapshot FILE (a PNG of the frame's
// pixels, an SVG of its points) and the frame the S key saves; what each
// holds, where it is placed, and that a failure never leaves half a file.
// A constant three-byte data file makes every frame after the first the
// same, so a saved frame can be held against the window's own picture, and
// one format against the other.  --snapshot's and --at's own refusals:
// command_line_test.cpp; the installed program saving where its user
// stands: tests/install/install_test.cpp.
#include "commands.h"
#include "e2e_common.h"
#include "names_made.h"
#include "pieces.h"
#include "png_file.h"
#include "recording.h"
#include "shader_tree.h"
#include "temp_files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The names in a directory.
std::set<std::string> entries(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// The PNG holds the frame's pixels exactly as the window shows them.  A
// data file of one repeated triple gives one shape from the second frame
// on, whatever the clock: a watched run's window shows it, and the
// snapshot at any moment after 0 is drawn after one update, with it.
TEST(e2e_pictures, snapshot_png_is_the_windows_own_picture)
{
    temp_dir dir;
    std::string triples;
    for (int i = 0; i < 1000; ++i)
        triples += "\x12\x34\x56";
    std::string data = dir.file("data", triples);
    std::string shot = (dir.path / "shot.png").string();
    temp_file record;
    running_gyrel r;
    ASSERT_TRUE(start_with_window(r, launch{.args = {data}, .env = recorder_env(GYREL_RECORDER, record.path)}));
    // Three frames made: the third, being drawn, has the file's shape.
    ASSERT_TRUE(wait_for_dispatches(r.proc, record.path, 3)) << "frames stopped at " << count_dispatches(record.path);
    rgb_image window = read_window(r.dpy, r.window);
    ASSERT_GT(find_lit(window).n, 100) << "no curve in the window";
    EXPECT_TRUE(expect_exit(close_gyrel(r), 0, "", ""));

    EXPECT_TRUE(expect_exit(run_to_its_end(launch{.args = {"--snapshot", shot, "--at", "3", data}}), 0, "", ""));
    png_picture png = read_png(shot);
    ASSERT_TRUE(png.read) << shot;
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_TRUE(same_picture(png.rgb(), window));
}

// The subpaths of an SVG snapshot's curve, and the dots among them.
struct svg_lines {
    int subpaths = 0, dots = 0;
};

svg_lines lines_of_svg(const fs::path& svg)
{
    std::string d = xml_value(svg, "/" + xml_element("svg") + "/" + xml_element("g") + "[@id='curve']/"
                                       + xml_element("path") + "/@d");
    svg_lines l;
    for (std::size_t at = d.find('M'); at != std::string::npos; at = d.find('M', at + 1))
        ++l.subpaths;
    for (std::size_t at = d.find("h0"); at != std::string::npos; at = d.find("h0", at + 1))
        ++l.dots;
    return l;
}

// A picture larger than the window's 600 x 600 draws the curve with a pen
// that grows with it: a line stays a line (as many pieces in the PNG, and
// subpaths in the SVG, as at 600 x 600, where one-pixel points would fall
// apart into thousands), and the dots of a cloud stay dots, as many as at
// 600 x 600: the pen joins no more than the window does, only at its scale.
TEST(e2e_pictures, a_larger_picture_keeps_its_lines_and_its_dots)
{
    ASSERT_TRUE(have_command("xmllint")) << "xmllint is missing: scripts/setup installs libxml2-utils";
    temp_dir dir;
    struct {
        const char* label;
        std::string data;  // none: the clock-driven mode
        const char* at;
        bool lines;        // a line, not a cloud of dots
    } const shapes[] = {
        {"the first frame", "", "0", true},
        {"the rosette at 8.8 s", "", "8.8", true},
        {"a constant star", "\x01\x01\x01", "1", true},
        {"a dense cloud", "a7Q", "1", false},
    };
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.label);
        int pieces_600 = 0;
        svg_lines lines_600;
        for (int side : {600, 2400, 4000}) {
            SCOPED_TRACE(std::to_string(side) + " x " + std::to_string(side));
            const fs::path png = dir.path / "shot.png", svg = dir.path / "shot.svg";
            for (const fs::path& out : {png, svg}) {
                std::vector<std::string> args = {"--headless", "--snapshot", out.string(), "--at", s.at};
                if (side != 600)
                    args.insert(args.end(), {"--size", std::to_string(side) + "x" + std::to_string(side)});
                if (!s.data.empty())
                    args.push_back(dir.file("data", s.data));
                ASSERT_TRUE(expect_exit(run_to_its_end(launch{.args = args}), 0, "", "")) << out;
            }
            svg_lines lines = lines_of_svg(svg);
            if (side == 600) {
                lines_600 = lines;
                if (s.lines)
                    pieces_600 = count_pieces(read_png(png.string()).rgb(), clear_colour);
                continue;
            }
            if (s.lines) {
                int pieces = count_pieces(read_png(png.string()).rgb(), clear_colour);
                EXPECT_LE(pieces, 2 * pieces_600) << "pieces of the PNG, against " << pieces_600 << " at 600 x 600";
                EXPECT_LE(lines.subpaths, 2 * lines_600.subpaths)
                    << "subpaths of the SVG, against " << lines_600.subpaths << " at 600 x 600";
            } else {
                EXPECT_GE(lines.dots, lines_600.dots * 9 / 10) << "dots of the SVG, against " << lines_600.dots
                                                               << " at 600 x 600";
            }
        }
    }
}

// --background none: the PNG holds alpha, every pixel either transparent
// (the corners among them) or the curve, opaque in its own colour, at the
// very pixels the opaque snapshot lights: no edge of the curve is lost or
// blended.  Drawn in a window and offscreen alike.  The SVG has no
// background layer, and renders transparent at its corners.
TEST(e2e_pictures, a_background_of_none_is_transparent)
{
    ASSERT_TRUE(have_command("rsvg-convert")) << "rsvg-convert is missing: scripts/setup installs librsvg2-bin";
    temp_dir dir;
    const fs::path opaque = dir.path / "opaque.png";
    ASSERT_TRUE(expect_exit(run_to_its_end(launch{.args = {"--snapshot", opaque.string(), "--at", "8.8"}}), 0, "", ""));
    const png_picture with_background = read_png(opaque.string());
    ASSERT_TRUE(with_background.read);
    for (bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "offscreen" : "in a window");
        const fs::path shot = dir.path / "none.png";
        std::vector<std::string> args = {"--snapshot", shot.string(), "--at", "8.8", "--background", "none"};
        if (headless)
            args.push_back("--headless");
        ASSERT_TRUE(expect_exit(run_to_its_end(launch{.args = args}), 0, "", ""));
        png_picture png = read_png(shot.string());
        ASSERT_TRUE(png.read);
        EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_RGB_ALPHA);
        ASSERT_EQ(png.width, with_background.width);
        EXPECT_EQ(png.at(0, 0)[3], 0) << "a corner";
        int curve = 0;
        for (int y = 0; y < png.height; ++y)
            for (int x = 0; x < png.width; ++x) {
                const std::uint8_t* px = png.at(x, y);
                bool lit = !near_colour(with_background.at(x, y), clear_colour, 0);
                if (lit) {
                    ++curve;
                    ASSERT_EQ(px[3], 255) << "pixel (" << x << ", " << y << ") of the curve";
                    ASSERT_TRUE(near_colour(px, point_colour, 0)) << describe_pixel(px);
                } else {
                    ASSERT_EQ(px[3], 0) << "pixel (" << x << ", " << y << ") off the curve";
                }
            }
        EXPECT_GT(curve, 1000);
    }
    const fs::path svg = dir.path / "none.svg", rendered = dir.path / "rendered.png";
    ASSERT_TRUE(expect_exit(
        run_to_its_end(launch{.args = {"--snapshot", svg.string(), "--at", "8.8", "--background", "none"}}), 0, "", ""));
    EXPECT_EQ(xml_value(svg, "count(//" + xml_element("g") + "[@id='background'])"), "0");
    EXPECT_EQ(xml_value(svg, "count(//" + xml_element("rect") + ")"), "0");
    command_result r = run_command("rsvg-convert " + quoted(svg) + " -o " + quoted(rendered));
    ASSERT_EQ(r.status, 0) << r.output;
    png_picture from_svg = read_png(rendered.string());
    ASSERT_TRUE(from_svg.read);
    EXPECT_EQ(from_svg.at(0, 0)[3], 0) << "a corner of the rendered SVG";
}

// --shape of the starting values draws the starting frame to the bit, at
// any moment (the shape is where the animation starts); another shape
// another curve, the one its values name.
TEST(e2e_pictures, a_shape_draws_that_curve_where_the_animation_starts)
{
    temp_dir dir;
    auto shot = [&](const std::string& name, std::vector<std::string> more) {
        fs::path out = dir.path / name;
        std::vector<std::string> args = {"--headless", "--snapshot", out.string()};
        args.insert(args.end(), more.begin(), more.end());
        EXPECT_TRUE(expect_exit(run_to_its_end(launch{.args = args}), 0, "", "")) << name;
        return read_png(out.string()).rgb();
    };
    const rgb_image first = shot("first.png", {});
    ASSERT_GT(find_lit(first).n, 100);
    EXPECT_TRUE(same_picture(shot("start.png", {"--shape", "0.5,0.2,0.1,1"}), first));
    EXPECT_TRUE(same_picture(shot("start-later.png", {"--shape", "0.5,0.2,0.1", "--at", "8.8"}), first))
        << "a shape is where the animation starts, at any moment";
    EXPECT_FALSE(same_picture(shot("other.png", {"--shape", "0.4,0.15,0.2,0"}), first));
    // Three zeros' shape, the circle of radius 0.5, given as a shape.
    EXPECT_TRUE(shows_centred_circle(shot("circle.png", {"--shape", "0,0.5,0"}), 600, 600));
}

// A snapshot that cannot be had is refused with one line naming it and the
// reason, status 1, and leaves nothing under its name: a new name stays
// free, an old file keeps its bytes, a device stays a device, and no
// temporary file is left beside it.
TEST(e2e_pictures, snapshot_refused_without_a_half_written_file)
{
    temp_dir dir;
    const fs::path& d = dir.path;
    dir.file("a file", "not a directory");
    dir.file("old.png", "the old bytes");
    fs::create_directory(d / "a dir.png");
    fs::create_symlink("/dev/full", d / "full.png");
    fs::create_symlink(d / "nowhere" / "x.png", d / "dangling.png");
    {
        // a socket under the name: opening it would fail only once drawn
        int sock = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string path = (d / "socket.png").string();
        ASSERT_LT(path.size(), sizeof addr.sun_path);
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
        close(sock);
    }
    ASSERT_EQ(mkfifo((d / "unread.png").c_str(), 0600), 0);
    const std::set<std::string> before = entries(d);
    auto refused = [](const std::string& name, const std::string& reason) {
        return "gyrel: cannot save snapshot \"" + name + "\": " + reason + "\n";
    };
    const std::string no_such = "No such file or directory";
    struct {
        const char* label;
        std::vector<std::string> args;
        std::string err;
        std::vector<std::string> limits = {};  // prlimit's options
    } const cases[] = {
        {.label = "another extension", .args = {"--snapshot", "x.jpg"},
         .err = refused("x.jpg", "its name must end in .png or .svg")},
        {.label = "no extension", .args = {"--snapshot", "x"}, .err = refused("x", "its name must end in .png or .svg")},
        {.label = "a missing directory", .args = {"--snapshot", "missing/x.png"}, .err = refused("missing/x.png", no_such)},
        {.label = "a parent that is a file", .args = {"--snapshot", "a file/x.png"},
         .err = refused("a file/x.png", "Not a directory")},
        {.label = "a directory", .args = {"--snapshot", "a dir.png"}, .err = refused("a dir.png", "Is a directory")},
        {.label = "a link into a missing directory", .args = {"--snapshot", "dangling.png"},
         .err = refused("dangling.png", no_such)},
        {.label = "a full disk", .args = {"--snapshot", "full.png"}, .err = refused("full.png", "No space left on device")},
        {.label = "a socket", .args = {"--snapshot", "socket.png"}, .err = refused("socket.png", "No such device or address")},
        {.label = "a file-size limit reached half-way", .args = {"--snapshot", "old.png"},
         .err = refused("old.png", "File too large"), .limits = {"--fsize=1000"}},
        // written in place, as a device is, and never waited on
        {.label = "a FIFO nobody reads", .args = {"--snapshot", "unread.png"},
         .err = refused("unread.png", "No such device or address")},
    };
    // The program runs in the scratch directory, with the project's shaders
    // beside the names under test.
    fs::create_directory_symlink(fs::path(source_dir()) / "shaders", d / "shaders");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        launch l{.args = c.args, .cwd = d.string()};
        if (!c.limits.empty()) {
            l.args.insert(l.args.begin(), gyrel_binary());
            l.args.insert(l.args.begin(), c.limits.begin(), c.limits.end());
            l.binary = "/usr/bin/prlimit";
        }
        run_result res = run_to_its_end(l);
        EXPECT_TRUE(expect_exit(res, 1, "", c.err));
        std::set<std::string> after = entries(d);
        after.erase("shaders");
        std::set<std::string> expected = before;
        EXPECT_EQ(after, expected) << "files made or lost";
        EXPECT_EQ(read_file(d / "old.png"), "the old bytes");
        EXPECT_EQ(fs::read_symlink(d / "full.png"), "/dev/full");
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
        EXPECT_TRUE(fs::is_fifo(d / "unread.png"));
    }
}

// Where a snapshot goes when it can be had: a new file, an old regular
// file replaced whole (its mode kept), a link's target written and the
// link kept (made when it does not exist yet, as a shell's > makes it), a
// device written in place and never replaced.
TEST(e2e_pictures, snapshot_written_where_its_name_says)
{
    temp_dir dir;
    const fs::path& d = dir.path;
    std::string data = dir.file("data", "\x12\x34\x56");
    dir.file("old.png", "the old bytes");
    fs::permissions(d / "old.png", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    dir.file("target.png", "");
    fs::create_symlink("target.png", d / "link.png");
    fs::create_directory(d / "else");
    fs::create_symlink("else/ahead.png", d / "ahead.png");
    fs::create_symlink("/dev/null", d / "null.png");
    struct {
        const char* label;
        std::string name;
        fs::path written;  // where the picture is then found, if anywhere
    } const cases[] = {
        {"a new file", "new.png", d / "new.png"},
        {"an old file replaced", "old.png", d / "old.png"},
        {"through a link", "link.png", d / "target.png"},
        {"through a link to a name not made yet", "ahead.png", d / "else" / "ahead.png"},
        {"a device", "null.png", ""},
        {"a name as long as a name may be", std::string(251, 'n') + ".png", d / (std::string(251, 'n') + ".png")},
        {"a dot before the extension", "a.b.png", d / "a.b.png"},
        {"the extension in capitals", "X.PNG", d / "X.PNG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(expect_exit(run_to_its_end(launch{.args = {"--snapshot", (d / c.name).string(), data}}), 0, "", ""));
        if (!c.written.empty()) {
            png_picture pic = read_png(c.written.string());
            EXPECT_TRUE(pic.read && pic.width == 600 && pic.height == 600) << c.written;
        }
    }
    EXPECT_EQ(fs::status(d / "old.png").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(fs::is_symlink(d / "link.png"));
    EXPECT_EQ(fs::read_symlink(d / "ahead.png"), "else/ahead.png");
    EXPECT_EQ(fs::read_symlink(d / "null.png"), "/dev/null");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    std::set<std::string> left = entries(d);
    EXPECT_EQ(left, (std::set<std::string>{"ahead.png", "data", "else", "link.png", "new.png", "null.png", "old.png",
                                           "target.png",
                                           std::string(251, 'n') + ".png", "a.b.png", "X.PNG"}))
        << "no temporary file is left beside them";
}

// What the file's permissions refuse is refused before any window, as a
// shell's > or cp refuses it, and the file keeps its bytes: a file its
// owner made read-only, and another user's file in a sticky directory
// (such as /tmp), which only its owner may replace.  The run is the
// unprivileged user's (nobody's when the tests run as root).
TEST(e2e_pictures, snapshot_refused_where_permissions_forbid)
{
    shader_tree tree({});
    const fs::path& d = tree.dir.path;
    launch l = tree.unprivileged_launch(d);
    const unsigned runner = l.uid != 0 ? l.uid : geteuid();
    fs::path own = d / "own", sticky = d / "sticky";
    fs::create_directory(own);
    fs::create_directory(sticky);
    fs::permissions(sticky, fs::perms::all | fs::perms::sticky_bit);
    std::string read_only = (own / "read-only.png").string(), others = (sticky / "others.png").string();
    tree.dir.file("own/read-only.png", "the old bytes");
    tree.dir.file("sticky/others.png", "the old bytes");
    fs::permissions(read_only, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(others, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    ASSERT_EQ(chown(own.c_str(), runner, runner), 0) << std::strerror(errno);
    ASSERT_EQ(chown(read_only.c_str(), runner, runner), 0) << std::strerror(errno);
    struct {
        const char* label;
        std::string name;
        std::string reason;
    } cases[] = {
        {"a read-only file of the runner's own", read_only, "Permission denied"},
        {"another user's file in a sticky directory", others, "Operation not permitted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // another user's file needs one: only root can make it so here
        if (std::string(c.label).rfind("another", 0) == 0 && geteuid() != 0)
            continue;
        launch run = l;
        run.args = {"--snapshot", c.name};
        EXPECT_TRUE(expect_exit(run_to_its_end(run), 1, "",
                                "gyrel: cannot save snapshot \"" + c.name + "\": " + c.reason + "\n"));
        EXPECT_EQ(read_file(c.name), "the old bytes");
        EXPECT_EQ(entries(fs::path(c.name).parent_path()), std::set<std::string>{fs::path(c.name).filename().string()})
            << "no temporary file is left beside it";
    }
}

// Root replacing another user's file, in a sticky directory (as /tmp is)
// or in a directory of root's own: the file is replaced whole, and keeps
// its owner, its group and its mode, as an editor's safe save keeps them,
// rather than become root's.
TEST(e2e_pictures, root_replacing_another_users_file_keeps_its_owner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file another user's owner, and replace it";
    constexpr unsigned nobody = 65534;
    temp_dir dir;
    std::string data = dir.file("data", "\x12\x34\x56");
    struct {
        const char* label;
        const char* directory;
        fs::perms mode;
    } const cases[] = {
        {"in a sticky directory", "sticky", fs::perms::all | fs::perms::sticky_bit},
        {"in a directory of root's", "root's", fs::perms::owner_all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path place = dir.path / c.directory, name = place / "others.png";
        fs::create_directory(place);
        fs::permissions(place, c.mode);
        dir.file(name.lexically_relative(dir.path), "the old bytes");
        ASSERT_EQ(chown(name.c_str(), nobody, nobody), 0) << std::strerror(errno);
        fs::permissions(name, fs::perms(0640));
        EXPECT_TRUE(expect_exit(run_to_its_end(launch{.args = {"--snapshot", name.string(), data}}), 0, "", ""));
        EXPECT_TRUE(read_png(name.string()).read) << "not replaced";
        struct stat st{};
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, nobody) << "the owner";
        EXPECT_EQ(st.st_gid, nobody) << "the group";
        EXPECT_EQ(st.st_mode & 07777, 0640u) << std::oct << "mode " << (st.st_mode & 07777);
        EXPECT_EQ(entries(place), std::set<std::string>{"others.png"}) << "no temporary file is left beside it";
    }
}

// A name in the root directory, whose one slash is its first character:
// saved where the root may be written (as root), refused for the reason
// the root gives otherwise, and never taken for a name in a directory
// that does not exist.
TEST(e2e_pictures, snapshot_in_the_root_directory)
{
    temp_dir dir;
    std::string data = dir.file("data", "\x12\x34\x56");
    const std::string name = "/gyrel-test-" + std::to_string(getpid()) + ".png";
    struct removed_after {
        const std::string& name;
        ~removed_after() { unlink(name.c_str()); }
    } cleanup{name};
    ASSERT_FALSE(fs::exists(name));
    run_result res = run_to_its_end(launch{.args = {"--snapshot", name, data}});
    if (access("/", W_OK) == 0) {
        EXPECT_TRUE(expect_exit(res, 0, "", ""));
        png_picture pic = read_png(name);
        EXPECT_TRUE(pic.read && pic.width == 600 && pic.height == 600) << name;
    } else {
        EXPECT_TRUE(expect_exit(res, 1, "", "gyrel: cannot save snapshot \"" + name + "\": Permission denied\n"));
    }
}

// The saved file's permissions: a new file's are the umask's; an old
// file's are kept, without its set-user and set-group ids.
TEST(e2e_pictures, snapshot_mode_is_the_umasks_or_the_old_files)
{
    temp_dir dir;
    std::string data = dir.file("data", "\x12\x34\x56");
    struct {
        const char* label;
        const char* umask;
        std::optional<fs::perms> old;  // the mode of a file already there
        fs::perms expected;
    } const cases[] = {
        {"a new file, umask 022", "022", std::nullopt, fs::perms(0644)},
        {"a new file, umask 077", "077", std::nullopt, fs::perms(0600)},
        {"an old file of mode 640", "022", fs::perms(0640), fs::perms(0640)},
        {"an old file of mode 4755", "022", fs::perms(04755), fs::perms(0755)},
        {"an old file of mode 6750, umask 077", "077", fs::perms(06750), fs::perms(0750)},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::path shot = dir.path / ("shot-" + std::to_string(++n) + ".png");
        if (c.old) {
            dir.file(shot.filename(), "the old bytes");
            fs::permissions(shot, *c.old);
            ASSERT_EQ(fs::status(shot).permissions(), *c.old) << "the fixture's mode did not take";
        }
        launch l{.args = {"-c", "umask \"$1\" && shift && exec \"$0\" \"$@\"", gyrel_binary(), c.umask, "--snapshot",
                          shot.string(), data},
                 .binary = "/bin/sh"};
        EXPECT_TRUE(expect_exit(run_to_its_end(l), 0, "", ""));
        EXPECT_TRUE(read_png(shot.string()).read) << shot;
        EXPECT_EQ(fs::status(shot).permissions(), c.expected)
            << std::oct << "mode " << unsigned(fs::status(shot).permissions()) << ", expected " << unsigned(c.expected);
    }
}

// The lines of an strace log, each system call on its own.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// One system call of an strace log ("PID  name(arguments)   = result").
struct strace_call {
    std::string name;
    std::string last_quoted;  // the last string argument
    bool succeeded = false;   // it returned 0
};

strace_call parse_strace_line(const std::string& line)
{
    strace_call call;
    std::size_t start = line.find_first_not_of("0123456789 ");
    std::size_t open = line.find('(');
    if (start == std::string::npos || open == std::string::npos || open < start)
        return call;
    call.name = line.substr(start, open - start);
    std::size_t close_quote = line.rfind('"');
    std::size_t open_quote = close_quote == std::string::npos || close_quote == 0 ? std::string::npos
                                                                                 : line.rfind('"', close_quote - 1);
    if (open_quote != std::string::npos)
        call.last_quoted = line.substr(open_quote + 1, close_quote - open_quote - 1);
    // strace pads short calls out to a column before their result.
    std::size_t closing = line.rfind(')'), result = line.find_first_not_of(' ', closing + 1);
    call.succeeded = closing != std::string::npos && result != std::string::npos && line.substr(result) == "= 0";
    return call;
}

// A snapshot's bytes are on the disk before the file takes its name: a
// crash at any moment leaves the old file or the whole new one, never a
// name over bytes still in the cache.  Seen in the system calls: a
// successful fsync or fdatasync (of any file) comes before the successful
// rename or link whose new name is the snapshot's.
TEST(e2e_pictures, snapshot_is_synced_before_it_takes_its_name)
{
    if (run_command("strace -o /dev/null /bin/true").status != 0)
        GTEST_SKIP() << "strace cannot run here (missing, or ptrace refused): scripts/setup installs it";
    temp_dir dir;
    std::string data = dir.file("data", "\x12\x34\x56");
    dir.file("old.png", "the old bytes");
    for (const char* name : {"new.png", "old.png"}) {
        SCOPED_TRACE(name);
        temp_file log;
        launch l{.args = {"-f", "-o", log.path, "-e", "trace=fsync,fdatasync,syncfs,rename,renameat,renameat2,link,linkat",
                          gyrel_binary(), "--snapshot", (dir.path / name).string(), data},
                 .binary = "/usr/bin/strace"};
#ifdef __SANITIZE_ADDRESS__
        // LeakSanitizer stops the program's threads at exit by tracing
        // them, which it cannot do to a program strace traces already: the
        // traced run goes without the leak check, which every untraced run
        // keeps.
        l.env.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
        run_result res = run_to_its_end(l);
        EXPECT_TRUE(expect_exit(res, 0, "", ""));
        EXPECT_TRUE(read_png((dir.path / name).string()).read);
        bool synced = false, placed = false;
        for (const std::string& line : lines_of(read_file(log.path))) {
            strace_call call = parse_strace_line(line);
            if (!call.succeeded)
                continue;
            synced = synced || call.name == "fsync" || call.name == "fdatasync" || call.name == "syncfs";
            // rename(old, new), renameat(fd, old, fd, new), renameat2(...,
            // flags), link(old, new), linkat(fd, old, fd, new, flags): the
            // last name quoted is the new one.
            bool places = call.name.starts_with("rename") || call.name.starts_with("link");
            if (places && (call.last_quoted == name || call.last_quoted.ends_with(std::string("/") + name))) {
                placed = true;
                EXPECT_TRUE(synced) << "placed before any sync: " << line;
                break;
            }
        }
        EXPECT_TRUE(placed) << "no rename or link to " << name << " in\n" << read_file(log.path);
    }
}

// A link planted where the writer puts its bytes before they take the
// snapshot's name never sends them elsewhere: the file it names is left
// untouched, and the snapshot is saved.  The writer's temporary names are
// learnt from a first run (those that hold its process number are made
// again with the second run's), and planted, as links to a victim file,
// as soon as the second run has started.
TEST(e2e_pictures, snapshot_never_writes_through_a_link_planted_beside_it)
{
    temp_dir dir;
    const fs::path& d = dir.path;
    std::string data = dir.file("data", "\x12\x34\x56");
    const std::string victim = dir.file("victim", "the victim's bytes");
    const fs::path shot = d / "shot.png";
    // An old file under the name: its replacement is made under another.
    auto run_saving = [&](const std::function<void(pid_t)>& meanwhile) {
        dir.file("shot.png", "the old bytes");
        gyrel_process p = start_gyrel(launch{.args = {"--snapshot", shot.string(), data}});
        meanwhile(p.pid);
        return wait_gyrel(p, window_timeout_s);
    };
    pid_t first_pid = 0;
    run_result first;
    std::vector<std::string> made =
        names_made_during(d, [&] { first = run_saving([&](pid_t pid) { first_pid = pid; }); });
    ASSERT_TRUE(expect_exit(first, 0, "", ""));
    std::erase(made, "shot.png");
    if (made.empty()) {
        // Nothing but the name itself was made: there is no other name to
        // plant a link at (an O_TMPFILE renamed whole, say).
        EXPECT_TRUE(read_png(shot.string()).read);
        return;
    }
    const std::string first_id = std::to_string(first_pid);
    std::vector<std::string> planted;
    run_result second = run_saving([&](pid_t pid) {
        for (std::string name : made) {
            for (std::size_t at; (at = name.find(first_id)) != std::string::npos;)
                name.replace(at, first_id.size(), std::to_string(pid));
            if (symlink(victim.c_str(), (d / name).c_str()) == 0)
                planted.push_back(name);
        }
    });
    EXPECT_FALSE(planted.empty()) << "no link could be planted";
    EXPECT_TRUE(expect_exit(second, 0, "", ""));
    EXPECT_EQ(read_file(victim), "the victim's bytes") << "written through one of the links planted:\n"
                                                      << ::testing::PrintToString(planted);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(victim)));
    EXPECT_TRUE(read_png(shot.string()).read);
}

// What stood under the name at start-up was nothing; a FIFO made there
// while the program waits for the moment is no file to replace: the
// snapshot is refused, and the FIFO stays.
TEST(e2e_pictures, snapshot_name_taken_meanwhile_by_a_fifo_is_left_alone)
{
    temp_dir dir;
    fs::path name = dir.path / "shot.png";
    running_gyrel r;
    ASSERT_TRUE(start_with_window(r, launch{.args = {"--snapshot", name.string(), "--at", "2"}}));
    ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
    run_result res = wait_gyrel(r.proc, window_timeout_s);
    EXPECT_TRUE(expect_exit(res, 1, "", "gyrel: cannot save snapshot \"" + name.string()
                                            + "\": it is no longer a regular file\n"));
    EXPECT_TRUE(fs::is_fifo(name));
    EXPECT_EQ(entries(dir.path), std::set<std::string>{"shot.png"}) << "no temporary file is left beside it";
}

// S saves the frame in the working directory it was started in, as a PNG
// of the window's own picture, and prints the path with the frame's
// recipe once the file is in place; a name that is taken gets -2.  The
// run goes on.
TEST(e2e_pictures, s_key_saves_the_frame_beside_the_user)
{
    shader_tree tree({});
    const fs::path& d = tree.dir.path;
    std::string data = tree.dir.file("data", "\x12\x34\x56");
    // Every name of the next minute is taken: the frame must be saved as -2.
    std::time_t now = std::time(nullptr);
    for (int s = 0; s < 60; ++s)
        tree.dir.file(frame_name(now + s), "taken");
    temp_file record;
    running_gyrel r;
    ASSERT_TRUE(
        start_with_window(r, launch{.args = {data}, .cwd = d.string(), .env = recorder_env(GYREL_RECORDER, record.path)}));
    ASSERT_TRUE(wait_for_dispatches(r.proc, record.path, 3)) << "frames stopped at " << count_dispatches(record.path);
    rgb_image window = read_window(r.dpy, r.window);
    ASSERT_TRUE(send_key(r.dpy, r.window, "s"));
    EXPECT_TRUE(wait_for_output_line(r.proc)) << "no path printed";
    // The line comes once the file is in place, whole.
    std::string printed = read_file(r.proc.out_path);
    EXPECT_TRUE(read_png(split_saved_line(printed.substr(0, printed.find('\n'))).path).read)
        << "printed before its file was in place: " << printed;
    EXPECT_TRUE(gyrel_running(r.proc)) << "the run went on";
    run_result res = close_gyrel(r);
    saved_frame_line line = split_saved_line(res.out.substr(0, res.out.find('\n')));
    fs::path saved = line.path;
    EXPECT_TRUE(expect_exit(res, 0, saved.string() + ": " + line.recipe + "\n", ""))
        << "one line: the saved path and its recipe";
    EXPECT_EQ(line.recipe.rfind("the bytes 0x12 0x34 0x56 at offset 0 of ", 0), 0u) << line.recipe;
    EXPECT_EQ(saved.parent_path(), fs::canonical(d));
    std::string name = saved.filename().string();
    bool one_of_the_minute = false;
    for (int s = 0; s < 60; ++s)
        one_of_the_minute = one_of_the_minute || name == frame_name(now + s, "-2");
    EXPECT_TRUE(one_of_the_minute) << name;
    png_picture pic = read_png(saved.string());
    ASSERT_TRUE(pic.read) << saved;
    EXPECT_TRUE(same_picture(pic.rgb(), window));
}

// The S key's name gives the local time of the save, in the time zone the
// run was started in (TZ here: a fixed offset from UTC, so that the name
// can be worked out without a zone database), and its path is printed on
// one line whatever the directory's name holds.
TEST(e2e_pictures, s_key_names_the_frame_by_local_time_and_prints_one_line)
{
    temp_dir scratch;
    struct {
        const char* label;
        std::string dir;    // where the program runs, under the scratch directory
        std::string shown;  // how its name is printed
        std::string tz;     // the run's TZ: a fixed offset east of UTC
        long offset_s;
    } const cases[] = {
        {"five and a half hours east of UTC", "east", "east", "XYZ-5:30", 5 * 3600 + 30 * 60},
        {"a directory named a\\nb", "a\nb", "a\\nb", "UTC0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::path d = scratch.path / c.dir;
        fs::create_directory(d);
        fs::create_directory_symlink(fs::path(source_dir()) / "shaders", d / "shaders");
        running_gyrel r;
        ASSERT_TRUE(start_with_window(r, launch{.cwd = d.string(), .env = {"TZ=" + c.tz}}));
        std::time_t before = std::time(nullptr);
        ASSERT_TRUE(send_key(r.dpy, r.window, "s"));
        EXPECT_TRUE(wait_for_output_line(r.proc)) << "no path printed";
        std::time_t after = std::time(nullptr);
        run_result res = close_gyrel(r);
        // One line, "PATH: RECIPE", its path one of the seconds of the save.
        const std::string first = res.out.substr(0, res.out.find('\n'));
        std::string expected_out = "(a path of none of the seconds of the save)";
        for (std::time_t t = before; t <= after; ++t) {
            std::time_t shifted = t + c.offset_s;
            std::tm there{};
            gmtime_r(&shifted, &there);
            char stamp[32];
            std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &there);
            std::string path = (fs::canonical(scratch.path) / c.shown).string() + "/gyrel-" + stamp + ".png";
            if (split_saved_line(first).path == path)
                expected_out = first + "\n";
        }
        EXPECT_TRUE(expect_exit(res, 0, expected_out, "")) << "saved between " << before << " and " << after;
        EXPECT_EQ(files_below(d).size(), 1u) << "the frame alone";
    }
}

// Every press of S saves a frame, however quickly they come: five presses
// sent at once give five files, each a path on a line of its own.
TEST(e2e_pictures, s_key_every_press_saves_a_frame)
{
    shader_tree tree({});
    const fs::path& d = tree.dir.path;
    std::string data = tree.dir.file("data", "\x12\x34\x56");
    running_gyrel r;
    ASSERT_TRUE(start_with_window(r, launch{.args = {data}, .cwd = d.string()}));
    constexpr int presses = 5;
    for (int i = 0; i < presses; ++i)
        ASSERT_TRUE(send_key(r.dpy, r.window, "s"));
    auto lines = [&] {
        std::string out = read_file(r.proc.out_path);
        return int(std::count(out.begin(), out.end(), '\n'));
    };
    EXPECT_TRUE(wait_while_running(r.proc, [&] { return lines() >= presses; }, window_timeout_s)) << lines() << " saved";
    run_result res = close_gyrel(r);
    // Standard output: the lines that name a PNG saved beside the user.
    std::set<std::string> saved;
    std::string saved_lines;
    for (const std::string& line : lines_of(res.out)) {
        std::string path = split_saved_line(line).path;
        if (fs::path(path).parent_path() == fs::canonical(d) && read_png(path).read) {
            saved.insert(path);
            saved_lines += line + "\n";
        }
    }
    EXPECT_TRUE(expect_exit(res, 0, saved_lines, ""));
    EXPECT_EQ(saved.size(), std::size_t(presses)) << res.out;
}

// S pressed within a frame of the end, with Escape or just before the
// window's close request, is saved before the program ends: the frame is
// drawn once more for it.  The program is stopped while both are sent, so
// that one event poll meets the two.
TEST(e2e_pictures, s_key_pressed_as_the_window_closes_is_saved)
{
    struct {
        const char* label;
        const char* end_key;  // an X keysym; nullptr: the close request
    } const cases[] = {
        {"S, then Escape", "Escape"},
        {"S, then the close request", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        shader_tree tree({});
        const fs::path& d = tree.dir.path;
        running_gyrel r;
        ASSERT_TRUE(start_with_window(r, launch{.cwd = d.string()}));
        ASSERT_TRUE(wait_for_new_frames(r, 2));
        ASSERT_EQ(signal_gyrel(r.proc, SIGSTOP), 0);
        EXPECT_TRUE(send_key(r.dpy, r.window, "s"));
        if (c.end_key) {
            EXPECT_TRUE(send_key(r.dpy, r.window, c.end_key));
        } else {
            send_close_request(r.dpy, r.window);
        }
        ASSERT_EQ(signal_gyrel(r.proc, SIGCONT), 0);
        run_result res = wait_gyrel(r.proc, close_timeout_s);
        const std::string line = res.out.substr(0, res.out.find('\n'));
        EXPECT_TRUE(expect_exit(res, 0, line + "\n", "")) << "one line: the frame saved";
        fs::path saved = split_saved_line(line).path;
        EXPECT_EQ(saved.parent_path(), fs::canonical(d));
        EXPECT_TRUE(read_png(saved.string()).read) << saved;
    }
}

// A frame that cannot be saved is one line on standard error, and the run
// goes on; a path that cannot be printed (standard output closed) is a
// write error at the end, and never reaches the display's connection.
TEST(e2e_pictures, s_key_that_cannot_save_says_so_and_the_run_goes_on)
{
    shader_tree tree({});
    const fs::path& d = tree.dir.path;
    fs::path locked = d / "locked";
    fs::create_directory(locked);
    fs::create_directory_symlink(d / "shaders", locked / "shaders");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                                | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const launch in_locked = tree.unprivileged_launch(locked);
    {
        SCOPED_TRACE("a directory it may not write");
        running_gyrel r;
        ASSERT_TRUE(start_with_window(r, in_locked));
        ASSERT_TRUE(send_key(r.dpy, r.window, "s"));
        wait_while_running(r.proc, [&] { return !read_file(r.proc.err_path).empty(); }, window_timeout_s);
        EXPECT_TRUE(wait_for_new_frames(r, 2)) << "the run went on";
        run_result res = close_gyrel(r);
        EXPECT_TRUE(expect_exit(res, 0, "", res.err));
        EXPECT_EQ(res.err.rfind("gyrel: cannot save the frame as \"gyrel-", 0), 0u) << res.err;
        EXPECT_NE(res.err.find(".png\": Permission denied\n"), std::string::npos) << res.err;
        EXPECT_EQ(std::count(res.err.begin(), res.err.end(), '\n'), 1) << res.err;
    }
    {
        SCOPED_TRACE("a directory it may not write, and standard error closed");
        // The message has nowhere to go, and must not go to the display's
        // connection either: the run goes on and closes cleanly.
        running_gyrel r;
        launch l = in_locked;
        l.args = {"-c", "exec \"$0\" 2>&-", l.binary};
        l.binary = "/bin/sh";
        ASSERT_TRUE(start_with_window(r, l));
        ASSERT_TRUE(send_key(r.dpy, r.window, "s"));
        EXPECT_TRUE(wait_for_new_frames(r, 3)) << "the run went on";
        EXPECT_TRUE(expect_exit(close_gyrel(r), 0, "", ""));
    }
    {
        SCOPED_TRACE("a file-size limit reached half-way");
        const std::set<std::string> before = entries(d);
        running_gyrel r;
        ASSERT_TRUE(start_with_window(
            r, launch{.args = {"--fsize=1000", gyrel_binary()}, .cwd = d.string(), .binary = "/usr/bin/prlimit"}));
        ASSERT_TRUE(send_key(r.dpy, r.window, "s"));
        wait_while_running(r.proc, [&] { return !read_file(r.proc.err_path).empty(); }, window_timeout_s);
        EXPECT_TRUE(wait_for_new_frames(r, 2)) << "the run went on";
        run_result res = close_gyrel(r);
        EXPECT_TRUE(expect_exit(res, 0, "", res.err));
        EXPECT_EQ(res.err.rfind("gyrel: cannot save the frame", 0), 0u) << res.err;
        EXPECT_NE(res.err.find(": File too large\n"), std::string::npos) << res.err;
        EXPECT_EQ(std::count(res.err.begin(), res.err.end(), '\n'), 1) << res.err;
        EXPECT_EQ(entries(d), before) << "no gyrel-*.png, whole or in part, and no temporary file";
    }
    {
        SCOPED_TRACE("standard output closed");
        running_gyrel r;
        launch l{.args = {"-c", "exec \"$0\" >&-", gyrel_binary()}, .cwd = d.string(), .binary = "/bin/sh"};
        ASSERT_TRUE(start_with_window(r, l));
        ASSERT_TRUE(send_key(r.dpy, r.window, "s"));
        // The frame is saved all the same.
        EXPECT_TRUE(wait_while_running(
            r.proc,
            [&] {
                auto names = entries(d);
                return std::any_of(names.begin(), names.end(),
                                   [](const std::string& name) { return name.rfind("gyrel-", 0) == 0; });
            },
            window_timeout_s));
        EXPECT_TRUE(wait_for_new_frames(r, 2)) << "the run went on";
        EXPECT_TRUE(expect_exit(close_gyrel(r), 1, "", "gyrel: write error: Bad file descriptor\n"));
    }
}

}  // namespace
