// SPDX-License-Identifier: MIT
// The program native on Wayland: the same build/gyrel, run through GLFW's
// Wayland build on a real Weston, headless or nested in a window of an X
// display of the test's own.  It draws, ends on Escape, on the close
// request and, in one line, when the compositor goes, shown or hidden;
// covers a scaled output's framebuffer and fills it full screen, and says
// so with --info; switches to full screen and back on F11 and saves frames
// on S; and says why when no compositor answers.
#include "e2e_common.h"
#include "png_file.h"
#include "temp_files.h"
#include "weston.h"
#include "x_server.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>

namespace {

// A Weston nested in a window of an X display of the test's own, its
// desktop shell drawn: keys typed into its window reach the Wayland window
// it focuses, and its window shows what the compositor shows.  On the
// display the tests share, the windows of tests running beside this one
// take the keyboard's focus as they appear, and Weston, which passes keys
// on only while its window has it, can lose track of the surface it gave
// the keyboard to when it gets it back.
struct nested_weston {
    own_x_server x;
    weston_run w;
    Display* dpy = nullptr;
    Window output = 0;

    ~nested_weston() { close_display(dpy); }
};

::testing::AssertionResult start_nested_weston(nested_weston& n, const std::vector<std::string>& options)
{
    ::testing::AssertionResult started = start_x_server(n.x);
    if (!started)
        return started;
    started = start_weston(n.w, "x11-backend.so", options, n.x.name);
    if (!started)
        return started;
    n.dpy = open_display(n.x.name);
    n.output = find_window_of_class(n.dpy, "Weston Compositor", weston_timeout_s, [&] { return gyrel_running(n.w.proc); });
    if (!n.output)
        return ::testing::AssertionFailure() << "no window of the nested Weston";
    // Weston paints its output red until its desktop shell has drawn the
    // background and the panel, which it fades in; a window mapped before
    // that loses the keyboard to the shell's own surfaces.  Ready: the
    // centre is no longer red, and the same in two reads in a row.
    std::vector<std::uint8_t> last;
    bool shell_ready = wait_while_running(
        n.w.proc,
        [&] {
            rgb_image img = read_window(n.dpy, n.output);
            if (img.rgb.empty())
                return false;
            const std::uint8_t* centre = img.at(img.width / 2, img.height / 2);
            std::vector<std::uint8_t> now(centre, centre + 3);
            bool steady = now == last && !near_colour(centre, colour{255, 0, 0});
            last = now;
            return steady;
        },
        weston_timeout_s);
    if (!shell_ready)
        return ::testing::AssertionFailure() << "Weston's desktop shell drew nothing";
    return ::testing::AssertionSuccess();
}

// Types key into the nested Weston until done holds, the key typed again
// only after retype_s without done: once is enough on the test's own
// display, and again only if the first was lost (a Weston not yet taking
// keys), far past a frame's time, so that a key that was slow to act is
// not typed twice, where twice would undo it.  With the program typed into
// given as watched, it gives up once that has ended (asking done once more).
template <class Pred>
bool type_until(nested_weston& n, const char* key, Pred done, double retype_s = 5.0,
                const gyrel_process* watched = nullptr)
{
    for (double waited = 0; waited < window_timeout_s; waited += retype_s) {
        focus_window(n.dpy, n.output);
        if (!send_key(n.dpy, n.output, key))
            return false;
        if (watched ? wait_while_running(*watched, done, retype_s, 0.05) : wait_until(done, retype_s, 0.05))
            return true;
        if (watched && !gyrel_running(*watched))
            return false;
    }
    return false;
}

// The nested Weston's own window shows gyrel's: the circle of three zero
// bytes, 300 pixels across in its 600 x 600 window; Escape typed into
// Weston reaches gyrel, which ends as on X11.
TEST(e2e_wayland, draws_the_curve_and_ends_on_escape)
{
    nested_weston n;
    ASSERT_TRUE(start_nested_weston(n, {"--width=800", "--height=700"}));
    temp_file data(std::string(3, '\0'));
    gyrel_process g = start_gyrel(on_wayland(n.w, launch{.args = {data.path}}));
    rgb_image img;
    lit_pixels lit;
    wait_until(
        [&] {
            if (!gyrel_running(g))
                return true;
            img = read_window(n.dpy, n.output);
            lit = find_lit(img);
            return lit.n > 100 && std::abs(lit.x1 - lit.x0 - 300) <= 2 && std::abs(lit.y1 - lit.y0 - 300) <= 2;
        },
        window_timeout_s, 0.1);
    EXPECT_GT(lit.n, 100) << "no curve in Weston's window";
    EXPECT_NEAR(lit.x1 - lit.x0, 300, 2) << "the circle's width";
    EXPECT_NEAR(lit.y1 - lit.y0, 300, 2) << "the circle's height";
    // Escape twice does no harm: it is typed every half second until the
    // run ends.
    EXPECT_TRUE(type_until(n, "Escape", [&] { return !gyrel_running(g); }, 0.5));
    EXPECT_TRUE(expect_exit(wait_gyrel(g, close_timeout_s), 0, "", "")) << "Weston's log:\n" << read_file(n.w.proc.err_path);
}

// Where a 600 x 600 window stands in the nested Weston's picture: the top
// left of the circle of zero bytes it shows (300 across, centred), less
// 150; not found while the circle is not whole, or not 300 across.
struct placement {
    bool found = false;
    int x = 0, y = 0;
};

placement window_place(const rgb_image& img)
{
    lit_pixels l = find_lit(img);
    if (l.n <= 100 || std::abs(l.x1 - l.x0 - 300) > 2 || std::abs(l.y1 - l.y0 - 300) > 2)
        return {};
    return {true, (l.x0 + l.x1) / 2 - 300, (l.y0 + l.y1) / 2 - 300};
}

// F11 takes the window full screen and back, as on X11: the circle of
// zero bytes fills Weston's 800 x 700 output, then the 600 x 600 window
// again, back where it stood.  A window started full screen comes back
// where Weston places a new window, not at the corner of the full screen,
// its frame off the output.  Weston places a new window at random in its
// work area, from random() never seeded: the first window of a fresh
// Weston stands where the first of another does, which the first row
// measures.  F11 is typed with the window shown, and again only once the
// picture has followed.
TEST(e2e_wayland, full_screen_and_back)
{
    temp_file data(std::string(3, '\0'));
    struct {
        const char* label;
        std::vector<std::string> args;
        bool starts_full_screen;
    } const cases[] = {
        {"F11 from the window", {data.path}, false},
        {"--fullscreen, then F11", {"--fullscreen", data.path}, true},
    };
    placement new_window;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        nested_weston n;
        ASSERT_TRUE(start_nested_weston(n, {"--width=800", "--height=700"}));
        gyrel_process g = start_gyrel(on_wayland(n.w, launch{.args = c.args}));
        bool full = c.starts_full_screen;
        // Between the two, a frame can show the 600 x 600 buffer still
        // centred in the full screen: the window is where it stands once it
        // is there.
        placement last;
        auto shows = [&](bool full_screen) {
            rgb_image img = read_window(n.dpy, n.output);
            if (full_screen)
                return bool(shows_centred_circle(img, 800, 700));
            last = window_place(img);
            return last.found;
        };
        auto stands_as_a_new_window = [&] {
            return shows(false) && (!new_window.found || (last.x == new_window.x && last.y == new_window.y));
        };
        for (int switches = 0; switches < 4; ++switches) {
            SCOPED_TRACE(full ? "full screen" : "windowed");
            if (full) {
                ASSERT_TRUE(wait_while_running(g, [&] { return shows(true); }, window_timeout_s, 0.1))
                    << shows_centred_circle(read_window(n.dpy, n.output), 800, 700);
            } else {
                bool placed = wait_while_running(g, stands_as_a_new_window, window_timeout_s, 0.1);
                ASSERT_TRUE(last.found) << "no window of 600 x 600 in Weston's picture";
                if (!new_window.found)
                    new_window = last;
                EXPECT_TRUE(placed) << "the window stands at " << last.x << ", " << last.y << ", a new one at "
                                    << new_window.x << ", " << new_window.y;
            }
            if (switches < 3) {
                ASSERT_TRUE(type_until(n, "F11", [&] { return shows(!full); }, 5.0, &g));
                full = !full;
            }
        }
        ASSERT_TRUE(gyrel_running(g));
        n.w.send_close_request();
        EXPECT_TRUE(expect_exit(wait_gyrel(g, close_timeout_s), 0, "", ""));
    }
}

// S on an output scaled by 2 saves the frame as drawn there, 1200 x 1200,
// in the directory the program was started from.  --info says when the
// output's scale has arrived; S is typed after that.  Its recipe, run by
// the shell in another directory with no display at all, makes the same
// picture, pixel for pixel: 1200 x 1200 pixels, one-pixel points.
TEST(e2e_wayland, s_saves_the_frame_drawn_at_the_outputs_scale)
{
    temp_dir cwd;
    std::filesystem::create_directory_symlink(std::filesystem::path(source_dir()) / "shaders", cwd.path / "shaders");
    std::string data = cwd.file("data", std::string(3, '\0'));
    nested_weston n;
    ASSERT_TRUE(start_nested_weston(n, {"--scale=2", "--width=700", "--height=700"}));
    gyrel_process g = start_gyrel(on_wayland(n.w, launch{.args = {"--info", data}, .cwd = cwd.path.string()}));
    const std::string size_line = "framebuffer size = 1200 x 1200\n";
    auto out = [&] { return read_file(g.out_path); };
    ASSERT_TRUE(wait_while_running(g, [&] { return out().find(size_line) != std::string::npos; }, window_timeout_s))
        << out();
    // The S key's line, after the size.
    auto saved = [&] {
        std::string o = out();
        std::size_t from = o.find(size_line) + size_line.size(), end = o.find('\n', from);
        return end == std::string::npos ? std::string() : o.substr(from, end - from);
    };
    ASSERT_TRUE(type_until(n, "s", [&] { return !saved().empty(); }, 5.0, &g)) << out();
    std::filesystem::path path = split_saved_line(saved()).path;
    n.w.send_close_request();
    EXPECT_TRUE(expect_exit(wait_gyrel(g, close_timeout_s), 0, out(), ""));
    EXPECT_EQ(path.parent_path(), std::filesystem::canonical(cwd.path));
    png_picture pic = read_png(path.string());
    ASSERT_TRUE(pic.read) << path;
    EXPECT_TRUE(shows_centred_circle(pic.rgb(), 1200, 1200));

    const std::string recipe = pic.text("Description"), marker = "; made again by: ";
    ASSERT_NE(recipe.find(marker), std::string::npos) << recipe;
    EXPECT_NE(recipe.find(" --size=1200x1200 --pen=1 "), std::string::npos) << recipe;
    temp_dir elsewhere;
    std::filesystem::create_directory_symlink(std::filesystem::path(source_dir()) / "shaders",
                                              elsewhere.path / "shaders");
    std::filesystem::create_directory(elsewhere.path / "bin");
    std::filesystem::create_symlink(gyrel_binary(), elsewhere.path / "bin" / "gyrel");
    const char* system_path = std::getenv("PATH");
    run_result again = run_to_its_end(launch{
        .args = {"-c", recipe.substr(recipe.find(marker) + marker.size())}, .cwd = elsewhere.path.string(),
        .env = {"PATH=" + (elsewhere.path / "bin").string() + ":" + (system_path ? system_path : ""), "DISPLAY",
                "WAYLAND_DISPLAY"},
        .binary = "/bin/sh"});
    EXPECT_TRUE(expect_exit(again, 0, "", ""));
    png_picture remade = read_png((elsewhere.path / "again.png").string());
    ASSERT_TRUE(remade.read);
    EXPECT_TRUE(same_picture(remade.rgb(), pic.rgb()));
}

// How the compositor ends the run, shown and after Weston's idle lock has
// hidden the window (a window not shown gets no frame callbacks, on which
// a swap would wait for ever): its close request, as its close button
// would send it, ends the program within a second or two with status 0;
// the compositor gone, killed or ended as at the session's end, which GLFW
// takes for the close request, ends it with one line saying the display
// was lost, status 1.  --info's size line says the first frame was shown,
// Weston's module when the lock has put it to sleep.
TEST(e2e_wayland, ends_on_the_close_request_or_the_compositor_gone_shown_or_hidden)
{
    enum class ending { close_request, killed, ended };
    struct {
        const char* label;
        bool hidden;
        ending how;
    } const cases[] = {
        {"shown, the close request", false, ending::close_request},
        {"shown, the compositor killed", false, ending::killed},
        {"shown, the compositor ended", false, ending::ended},
        {"hidden, the close request", true, ending::close_request},
        {"hidden, the compositor killed", true, ending::killed},
        {"hidden, the compositor ended", true, ending::ended},
    };
    temp_file data(std::string(3, '\0'));
    const std::string size_line = "framebuffer size = 600 x 600\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        weston_run w;
        ASSERT_TRUE(start_weston(w, "headless-backend.so", c.hidden ? std::vector<std::string>{"--idle-time=1"}
                                                                     : std::vector<std::string>{}));
        gyrel_process g = start_gyrel(on_wayland(w, launch{.args = {"--info", data.path}}));
        ASSERT_TRUE(wait_while_running(g, [&] { return read_file(g.out_path).ends_with(size_line); }, window_timeout_s))
            << read_file(g.err_path);
        if (c.hidden) {
            ASSERT_TRUE(w.wait_for_log("weston_close: asleep", weston_timeout_s)) << "Weston did not lock its screen";
        }
        ASSERT_TRUE(gyrel_running(g)) << "ended before the compositor did anything";
        if (c.how == ending::close_request)
            w.send_close_request();
        else
            signal_gyrel(w.proc, c.how == ending::killed ? SIGKILL : SIGTERM);
        run_result res = wait_gyrel(g, close_timeout_s);
        EXPECT_TRUE(res.out.ends_with(size_line)) << res.out;
        if (c.how == ending::close_request)
            EXPECT_TRUE(expect_exit(res, 0, res.out, ""));
        else
            EXPECT_TRUE(expect_exit(res, 1, res.out, "gyrel: lost the connection to the Wayland display \"" + w.socket + "\"\n"));
    }
}

// On an output scaled by 2 the framebuffer is 1200 x 1200 once GLFW knows
// the scale, and a kept frame waits for it: the snapshot of the first
// frame is 1200 x 1200 where X11's is 600 x 600, and a later one shows the
// circle of zero bytes filling 1200 x 1200, the viewport covering the
// framebuffer it draws into.
TEST(e2e_wayland, viewport_covers_a_scaled_outputs_framebuffer)
{
    temp_dir dir;
    std::string data = dir.file("data", std::string(3, '\0'));
    const std::string on_x11 = (dir.path / "x11.png").string(), first = (dir.path / "first.png").string(),
                      later = (dir.path / "later.png").string();
    EXPECT_TRUE(expect_exit(run_to_its_end(launch{.args = {"--snapshot", on_x11, data}}), 0, "", ""));

    weston_run w;
    ASSERT_TRUE(start_weston(w, "headless-backend.so", {"--scale=2"}));
    for (const auto& [path, at] : {std::pair{first, "0"}, std::pair{later, "1"}}) {
        EXPECT_TRUE(expect_exit(run_to_its_end(on_wayland(w, launch{.args = {"--snapshot", path, "--at", at, data}})), 0, "", "")) << path;
    }
    png_picture x11_first = read_png(on_x11), wayland_first = read_png(first), wayland_later = read_png(later);
    ASSERT_TRUE(x11_first.read && wayland_first.read && wayland_later.read);
    EXPECT_EQ(wayland_first.width, 1200);
    EXPECT_EQ(wayland_first.height, 1200);
    EXPECT_EQ(x11_first.width, 600);
    EXPECT_TRUE(shows_centred_circle(wayland_later.rgb(), 1200, 1200));
}

// On an output of 640 x 480 scaled by 2, --info gives the size the frames
// are drawn at, and --fullscreen fills the output at its scale, as F11
// does (a window as large as the output's pixels, twice the full screen's
// size, would have Weston end the client).  Each row keeps a frame at 1 s,
// the circle of zero bytes drawn at the size --info gave.
TEST(e2e_wayland, info_and_full_screen_on_a_scaled_output)
{
    temp_dir dir;
    std::string data = dir.file("data", std::string(3, '\0'));
    struct {
        const char* label;
        std::vector<std::string> args;
        int width, height;
    } const cases[] = {
        {"windowed", {}, 1200, 1200},
        {"full screen", {"--fullscreen"}, 1280, 960},
    };
    weston_run w;
    ASSERT_TRUE(start_weston(w, "headless-backend.so", {"--scale=2", "--width=640", "--height=480"}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string shot = (dir.path / "shot.png").string();
        std::vector<std::string> args = {"--info", "--snapshot", shot, "--at", "1", data};
        args.insert(args.end(), c.args.begin(), c.args.end());
        run_result res = run_to_its_end(on_wayland(w, launch{.args = args}));
        // The size once the first frame was shown, then the snapshot's recipe.
        const std::string size_line =
            "\nframebuffer size = " + std::to_string(c.width) + " x " + std::to_string(c.height) + "\nrecipe = ";
        EXPECT_NE(res.out.find(size_line), std::string::npos) << res.out;
        EXPECT_TRUE(expect_exit(res, 0, res.out, ""));
        png_picture pic = read_png(shot);
        ASSERT_TRUE(pic.read);
        EXPECT_TRUE(shows_centred_circle(pic.rgb(), c.width, c.height));
    }
}

// No compositor to connect to: GLFW's own description, with the socket
// tried and the build of GLFW that tried it, in one line (libwayland's own
// line, for a runtime directory unset, is not written); where no display
// is named at all, what a run can do without one follows in the same
// brackets.
TEST(e2e_wayland, says_why_when_no_compositor_answers)
{
    temp_dir runtime;
    const std::string glfw = "gyrel: failed to initialise GLFW: Wayland: Failed to connect to display (";
    const std::string build_only = "; this is GLFW's Wayland build, which runs on Wayland only";
    const std::string build = build_only + ")\n";
    const std::string nobody = (runtime.path / "nobody-here").string();
    struct {
        const char* label;
        std::vector<std::string> env;
        std::string message;
    } const cases[] = {
        {"a socket named in full", {"WAYLAND_DISPLAY=" + nobody, "XDG_RUNTIME_DIR=" + runtime.path.string()},
         glfw + "socket \"" + nobody + "\"" + build},
        {"a socket named in the runtime directory", {"WAYLAND_DISPLAY=nobody-here", "XDG_RUNTIME_DIR=" + runtime.path.string()},
         glfw + "socket \"" + nobody + "\"" + build},
        // no display named at all: what a run without one can do follows
        {"the default socket", {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR=" + runtime.path.string()},
         glfw + "socket \"" + (runtime.path / "wayland-0").string() + "\"" + build_only +
             "; watching needs a display; --snapshot and --record draw offscreen without one)\n"},
        {"no runtime directory", {"WAYLAND_DISPLAY=wayland-0", "XDG_RUNTIME_DIR"},
         glfw + "no socket: XDG_RUNTIME_DIR is not set" + build},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> env = c.env;
        env.insert(env.end(), {"LD_LIBRARY_PATH=" GYREL_WAYLAND_GLFW_DIR, "DISPLAY"});
        EXPECT_TRUE(expect_exit(run_to_its_end(launch{.env = env}), 1, "", c.message));
    }
}

}  // namespace
