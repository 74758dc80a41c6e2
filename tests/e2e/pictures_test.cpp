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
#include "png_file.h"
#include "recording.h"
#include "shader_tree.h"
#include "temp_files.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>
#include <sstream>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The first pixel where two pictures differ, or success when they are the
// same size and the same to the bit.
::testing::AssertionResult same_picture(const rgb_image& a, const rgb_image& b)
{
    if (a.width != b.width || a.height != b.height)
        return ::testing::AssertionFailure() << a.width << " x " << a.height << " against " << b.width << " x "
                                             << b.height;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!std::equal(a.at(x, y), a.at(x, y) + 3, b.at(x, y)))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") from the top left is "
                                                     << describe_pixel(a.at(x, y)) << " against "
                                                     << describe_pixel(b.at(x, y));
    return ::testing::AssertionSuccess();
}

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
    ASSERT_TRUE(wait_for_dispatches(record.path, 3)) << "frames stopped at " << count_dispatches(record.path);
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

// The SVG, rendered at the framebuffer's size, is the PNG of the same
// frame: points where the window shows points, in their colours, on the
// background.  The shape of these bytes never closes (a rolling radius of
// 0.002 spins the pen 200 times a turn): joined by lines, its points would
// fill a ring solid.
TEST(e2e_pictures, snapshot_svg_renders_as_the_png_of_the_same_frame)
{
    ASSERT_TRUE(have_command("rsvg-convert")) << "rsvg-convert is missing: scripts/setup installs librsvg2-bin";
    ASSERT_TRUE(have_command("xmllint")) << "xmllint is missing: scripts/setup installs libxml2-utils";
    temp_dir dir;
    std::string data = dir.file("data", std::string("\x01\x0b\x64", 3));
    const fs::path svg = dir.path / "shot.svg", png = dir.path / "shot.png", rendered = dir.path / "rendered.png";
    for (const fs::path& out : {svg, png}) {
        // At 3 s of the clock: well past the first frame, which shows the
        // starting shape, however slow the start-up.
        EXPECT_TRUE(expect_exit(run_to_its_end(launch{.args = {"--snapshot", out.string(), "--at", "3", data}}), 0, "", "")) << out;
    }
    command_result valid = run_command("xmllint --noout " + quoted(svg));
    EXPECT_EQ(valid.status, 0) << valid.output;
    command_result r = run_command("rsvg-convert " + quoted(svg) + " -o " + quoted(rendered));
    ASSERT_EQ(r.status, 0) << r.output;
    png_picture from_svg = read_png(rendered), from_png = read_png(png);
    ASSERT_TRUE(from_svg.read && from_png.read);
    lit_pixels lit = find_lit(from_png.rgb());
    EXPECT_GT(lit.n, 2000) << "a ring of points";
    EXPECT_TRUE(same_picture(from_svg.rgb(), from_png.rgb()));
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
    fs::create_symlink(d / "nowhere", d / "dangling.png");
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
    const std::set<std::string> before = entries(d);
    auto refused = [](const std::string& name, const std::string& reason) {
        return "gyrel: cannot save snapshot \"" + name + "\": " + reason + "\n";
    };
    const std::string no_such = "No such file or directory";
    struct {
        const char* label;
        std::vector<std::string> args;
        std::string err;
        bool ends_by_itself = true;  // otherwise it runs until the close request
        std::vector<std::string> limits = {};  // prlimit's options
    } const cases[] = {
        {.label = "another extension", .args = {"--snapshot", "x.jpg"},
         .err = refused("x.jpg", "its name must end in .png or .svg")},
        {.label = "no extension", .args = {"--snapshot", "x"}, .err = refused("x", "its name must end in .png or .svg")},
        {.label = "a missing directory", .args = {"--snapshot", "missing/x.png"}, .err = refused("missing/x.png", no_such)},
        {.label = "a parent that is a file", .args = {"--snapshot", "a file/x.png"},
         .err = refused("a file/x.png", "Not a directory")},
        {.label = "a directory", .args = {"--snapshot", "a dir.png"}, .err = refused("a dir.png", "Is a directory")},
        {.label = "a link to nothing", .args = {"--snapshot", "dangling.png"}, .err = refused("dangling.png", no_such)},
        {.label = "a full disk", .args = {"--snapshot", "full.png"}, .err = refused("full.png", "No space left on device")},
        {.label = "a socket", .args = {"--snapshot", "socket.png"}, .err = refused("socket.png", "No such device or address")},
        {.label = "a file-size limit reached half-way", .args = {"--snapshot", "old.png"},
         .err = refused("old.png", "File too large"), .limits = {"--fsize=1000"}},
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
        run_result res = c.ends_by_itself ? run_to_its_end(l) : run_until_closed(l);
        EXPECT_TRUE(expect_exit(res, 1, "", c.err));
        std::set<std::string> after = entries(d);
        after.erase("shaders");
        std::set<std::string> expected = before;
        EXPECT_EQ(after, expected) << "files made or lost";
        EXPECT_EQ(read_file(d / "old.png"), "the old bytes");
        EXPECT_EQ(fs::read_symlink(d / "full.png"), "/dev/full");
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
}

// Where a snapshot goes when it can be had: a new file, an old regular
// file replaced whole (its mode kept), a link's target written and the
// link kept, a device written in place and never replaced.
TEST(e2e_pictures, snapshot_written_where_its_name_says)
{
    temp_dir dir;
    const fs::path& d = dir.path;
    std::string data = dir.file("data", "\x12\x34\x56");
    dir.file("old.png", "the old bytes");
    fs::permissions(d / "old.png", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    dir.file("target.png", "");
    fs::create_symlink("target.png", d / "link.png");
    fs::create_symlink("/dev/null", d / "null.png");
    struct {
        const char* label;
        std::string name;
        fs::path written;  // where the picture is then found, if anywhere
    } const cases[] = {
        {"a new file", "new.png", d / "new.png"},
        {"an old file replaced", "old.png", d / "old.png"},
        {"through a link", "link.png", d / "target.png"},
        {"a device", "null.png", ""},
        {"a name as long as a name may be", std::string(251, 'n') + ".png", d / (std::string(251, 'n') + ".png")},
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
    EXPECT_EQ(fs::read_symlink(d / "null.png"), "/dev/null");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    std::set<std::string> left = entries(d);
    EXPECT_EQ(left, (std::set<std::string>{"data", "link.png", "new.png", "null.png", "old.png", "target.png",
                                           std::string(251, 'n') + ".png"}))
        << "no temporary file is left beside them";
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

// The name the S key gives a frame saved at t: gyrel-YYYYMMDD-HHMMSS.png.
std::string frame_name(std::time_t t, const std::string& suffix = "")
{
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return std::string("gyrel-") + stamp + suffix + ".png";
}

// S saves the frame in the working directory it was started in, as a PNG
// of the window's own picture, and prints the path; a name that is taken
// gets -2.  The run goes on.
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
    ASSERT_TRUE(wait_for_dispatches(record.path, 3)) << "frames stopped at " << count_dispatches(record.path);
    rgb_image window = read_window(r.dpy, r.window);
    ASSERT_TRUE(send_key(r.dpy, r.window, "s"));
    EXPECT_TRUE(wait_for_output_line(r.proc)) << "no path printed";
    EXPECT_TRUE(gyrel_running(r.proc)) << "the run went on";
    run_result res = close_gyrel(r);
    fs::path saved = res.out.substr(0, res.out.find('\n'));
    EXPECT_TRUE(expect_exit(res, 0, saved.string() + "\n", "")) << "one line: the saved path";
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
    EXPECT_TRUE(wait_until([&] { return lines() >= presses; }, window_timeout_s)) << lines() << " saved";
    run_result res = close_gyrel(r);
    EXPECT_TRUE(expect_exit(res, 0, res.out, ""));
    std::set<std::string> saved;
    std::istringstream out(res.out);
    for (std::string line; std::getline(out, line);) {
        EXPECT_TRUE(read_png(line).read) << line;
        saved.insert(line);
    }
    EXPECT_EQ(saved.size(), std::size_t(presses)) << res.out;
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
        wait_until([&] { return !read_file(r.proc.err_path).empty(); }, window_timeout_s);
        EXPECT_TRUE(wait_for_new_frames(r, 2)) << "the run went on";
        run_result res = close_gyrel(r);
        EXPECT_TRUE(expect_exit(res, 0, "", res.err));
        EXPECT_EQ(res.err.rfind("gyrel: cannot save the frame as \"gyrel-", 0), 0u) << res.err;
        EXPECT_NE(res.err.find(".png\": Permission denied\n"), std::string::npos) << res.err;
        EXPECT_EQ(std::count(res.err.begin(), res.err.end(), '\n'), 1) << res.err;
    }
    {
        SCOPED_TRACE("standard output closed");
        running_gyrel r;
        launch l{.args = {"-c", "exec \"$0\" >&-", gyrel_binary()}, .cwd = d.string(), .binary = "/bin/sh"};
        ASSERT_TRUE(start_with_window(r, l));
        ASSERT_TRUE(send_key(r.dpy, r.window, "s"));
        // The frame is saved all the same.
        EXPECT_TRUE(wait_until(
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
