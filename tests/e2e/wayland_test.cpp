// SPDX-License-Identifier: MIT
// The program native on Wayland: the same build/gyrel, run through GLFW's
// Wayland build on a real Weston, headless or nested in a window of the
// tests' X display.  It draws, ends on Escape and on the close request,
// covers a scaled output's framebuffer, honours the close request while
// its window is not being shown, and says so when no compositor answers.
#include "e2e_common.h"
#include "png_file.h"
#include "temp_files.h"
#include "weston.h"

namespace {

// The nested Weston's own window shows gyrel's: the circle of three zero
// bytes, 300 pixels across in its 600 x 600 window; Escape typed into
// Weston reaches gyrel, which ends as on X11.
TEST(e2e_wayland, draws_the_curve_and_ends_on_escape)
{
    weston_run w;
    ASSERT_TRUE(start_weston(w, "x11-backend.so", {"--width=800", "--height=700"}));
    Display* dpy = open_display();
    Window output = find_window_of_class(dpy, "Weston Compositor", weston_timeout_s, [&] { return gyrel_running(w.proc); });
    ASSERT_NE(output, 0u) << "no window of the nested Weston";
    // Weston paints its output red until its desktop shell has drawn the
    // background and the panel, which it fades in; a window mapped before
    // that loses the keyboard to the shell's own surfaces.  Ready: the
    // centre is no longer red, and the same in two reads in a row.
    std::vector<std::uint8_t> last;
    bool shell_ready = wait_until(
        [&] {
            rgb_image img = read_window(dpy, output);
            if (img.rgb.empty())
                return false;
            const std::uint8_t* centre = img.at(img.width / 2, img.height / 2);
            std::vector<std::uint8_t> now(centre, centre + 3);
            bool steady = now == last && !near_colour(centre, colour{255, 0, 0});
            last = now;
            return steady;
        },
        weston_timeout_s);
    ASSERT_TRUE(shell_ready) << "Weston's desktop shell drew nothing";
    temp_file data(std::string(3, '\0'));
    gyrel_process g = start_gyrel(on_wayland(w, launch{.args = {data.path}}));
    rgb_image img;
    lit_pixels lit;
    wait_until(
        [&] {
            if (!gyrel_running(g))
                return true;
            img = read_window(dpy, output);
            lit = find_lit(img);
            return lit.n > 100 && std::abs(lit.x1 - lit.x0 - 300) <= 2 && std::abs(lit.y1 - lit.y0 - 300) <= 2;
        },
        window_timeout_s, 0.1);
    EXPECT_GT(lit.n, 100) << "no curve in Weston's window";
    EXPECT_NEAR(lit.x1 - lit.x0, 300, 2) << "the circle's width";
    EXPECT_NEAR(lit.y1 - lit.y0, 300, 2) << "the circle's height";
    // Weston passes keys on while its window has the focus, which the
    // windows of tests running beside this one take when they appear: the
    // focus is given back before each Escape, until one arrives.
    for (double waited = 0; waited < close_timeout_s && gyrel_running(g); waited += 0.5) {
        focus_window(dpy, output);
        ASSERT_TRUE(send_key(dpy, output, "Escape"));
        for (int i = 0; i < 25 && gyrel_running(g); ++i)
            sleep_seconds(0.02);
    }
    EXPECT_TRUE(expect_exit(wait_gyrel(g, close_timeout_s), 0, "", "")) << "Weston's log:\n" << read_file(w.proc.err_path);
    close_display(dpy);
}

// The compositor's close request, as its close button would send it: shown,
// and after Weston's idle lock has hidden the window (a window not shown
// gets no frame callbacks, on which a swap would wait for ever).  Either
// way the program ends within a second or two, with status 0.
TEST(e2e_wayland, ends_on_the_close_request_shown_or_hidden)
{
    struct {
        const char* label;
        std::vector<std::string> weston_options;
        double before_close_s;
    } const cases[] = {
        {"shown", {}, 1.0},
        {"hidden behind the idle lock", {"--idle-time=1"}, 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        weston_run w;
        ASSERT_TRUE(start_weston(w, "headless-backend.so", c.weston_options));
        gyrel_process g = start_gyrel(on_wayland(w, launch{}));
        sleep_seconds(c.before_close_s);
        ASSERT_TRUE(gyrel_running(g)) << "ended before the close request";
        w.send_close_request();
        EXPECT_TRUE(expect_exit(wait_gyrel(g, 3.0), 0, "", ""));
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

// No compositor at the socket WAYLAND_DISPLAY names: GLFW's own description,
// in one line.
TEST(e2e_wayland, says_so_when_no_compositor_answers)
{
    temp_dir runtime;
    run_result res = run_to_its_end(launch{.env = {"WAYLAND_DISPLAY=" + (runtime.path / "nobody-here").string(),
                                                   "XDG_RUNTIME_DIR=" + runtime.path.string(),
                                                   "LD_LIBRARY_PATH=" GYREL_WAYLAND_GLFW_DIR, "DISPLAY"}});
    EXPECT_TRUE(expect_exit(res, 1, "", "gyrel: failed to initialise GLFW: Wayland: Failed to connect to display\n"));
}

}  // namespace
