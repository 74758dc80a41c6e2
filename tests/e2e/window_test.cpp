// SPDX-License-Identifier: MIT
// The real program's window on X11, driven from outside as a user's
// desktop would: title, size, clear colour, resize, close request, the
// start-up failures that leave no window, and a display lost during the
// run.  Full screen and the keys:
// keys_test.cpp; the window on Wayland: wayland_test.cpp.
#include "e2e_common.h"
#include "pieces.h"
#include "recording.h"
#include "temp_files.h"
#include "x_server.h"

#include <csignal>
#include <unistd.h>

namespace {

TEST(e2e_window, titled_600_square_cleared_and_closes_cleanly)
{
    // Three zero bytes hold the curve to a circle about the centre from the
    // second frame on, clear of the corners judged below, which the first
    // frame's curve and the clock's at some moments reach into.
    temp_file zeros(std::string(3, '\0'));
    running_gyrel r;
    ASSERT_TRUE(start_with_window(r, launch{.args = {zeros.path}}));

    EXPECT_EQ(window_title(r.dpy, r.window), "gyrel");
    int w = 0, h = 0;
    window_size(r.dpy, r.window, &w, &h);
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 600);

    rgb_image img = wait_for_image(r, [](const rgb_image& i) { return bool(shows_centred_circle(i, 600, 600)); });
    ASSERT_EQ(img.width, 600);
    EXPECT_TRUE(rect_is_clear(img, 0, 0, 40, 40));
    EXPECT_TRUE(rect_is_clear(img, 560, 0, 40, 40));
    EXPECT_TRUE(rect_is_clear(img, 0, 560, 40, 40));
    EXPECT_TRUE(rect_is_clear(img, 560, 560, 40, 40));

    EXPECT_TRUE(expect_exit(close_gyrel(r), 0, "", ""));
}

TEST(e2e_window, resized_window_is_cleared_whole)
{
    running_gyrel r;
    ASSERT_TRUE(start_with_window(r));
    resize_window(r.dpy, r.window, 800, 300);
    auto resized = [](const rgb_image& i) { return i.width == 800 && i.height == 300 && corners_cleared(i); };
    wait_for_image(r, resized);
    // Until the program's first frame at the new size is shown, the area
    // the window gained holds whatever the server left there: the picture
    // judged is one of frames drawn after the resize (the clock's curve
    // changes every frame).
    EXPECT_TRUE(wait_for_new_frames(r, 2));
    rgb_image img = wait_for_image(r, resized);
    ASSERT_EQ(img.width, 800);
    ASSERT_EQ(img.height, 300);
    EXPECT_TRUE(rect_is_clear(img, 0, 0, 40, 40));
    EXPECT_TRUE(rect_is_clear(img, 760, 260, 40, 40));

    EXPECT_TRUE(expect_exit(close_gyrel(r), 0, "", ""));
}

// The window draws with the pen the picture grows to: full screen (1280 x
// 1024 here, a pen of 2.1 pixels) the curve of a constant data file is
// one line, as in the 600 x 600 window, where one-pixel points would fall
// apart into hundreds of pieces.  From the second frame on the window
// shows the file's shape.
TEST(e2e_window, full_screen_draws_the_curve_with_the_grown_pen)
{
    temp_dir dir;
    const std::string data = dir.file("data", "\x20\x30\x40");
    int pieces_600 = 0;
    for (bool full_screen : {false, true}) {
        SCOPED_TRACE(full_screen ? "full screen" : "600 x 600");
        temp_file record;
        std::vector<std::string> args = {data};
        if (full_screen)
            args.insert(args.begin(), "--fullscreen");
        running_gyrel r;
        ASSERT_TRUE(start_with_window(r, launch{.args = args, .env = recorder_env(GYREL_RECORDER, record.path)}));
        ASSERT_TRUE(wait_for_dispatches(record.path, 3)) << "frames stopped at " << count_dispatches(record.path);
        const int side = full_screen ? 1280 : 600;
        rgb_image img = wait_for_image(r, [&](const rgb_image& i) { return i.width == side && corners_cleared(i); });
        ASSERT_EQ(img.width, side);
        int pieces = count_pieces(img, clear_colour);
        EXPECT_GT(find_lit(img).n, 1000);
        if (!full_screen) {
            pieces_600 = pieces;
        } else {
            EXPECT_LE(pieces, 2 * pieces_600) << "pieces, against " << pieces_600 << " at 600 x 600";
        }
        EXPECT_TRUE(expect_exit(close_gyrel(r), 0, "", ""));
    }
}

// Start-up failures that leave no window: one line on standard error that
// carries GLFW's own description of the cause, status 1, and an orderly exit
// rather than a crash.
TEST(e2e_window, without_a_window_to_be_had_it_says_why_in_one_line)
{
    const std::string no_context = "gyrel: failed to create a window with an OpenGL 4.3 core context: ";
    struct {
        const char* label;
        launch run;
        std::string message;
    } const cases[] = {
        {"DISPLAY unset", launch{.env = {"DISPLAY", "WAYLAND_DISPLAY"}},
         "gyrel: failed to initialise GLFW: X11: The DISPLAY environment variable is missing"
         " (watching needs a display; --snapshot and --record draw offscreen without one)\n"},
        // GLFW's X11 build (the one the tests run) where only Wayland is
        {"a Wayland session without X", launch{.env = {"DISPLAY", "WAYLAND_DISPLAY=wayland-0"}},
         "gyrel: failed to initialise GLFW: X11: The DISPLAY environment variable is missing (this is GLFW's X11 "
         "build, which needs an X display or Xwayland; its Wayland build is Debian's libglfw3-wayland)\n"},
        {"a display that does not exist", launch{.env = {"DISPLAY=:64999", "WAYLAND_DISPLAY"}},
         "gyrel: failed to initialise GLFW: X11: Failed to open display :64999\n"},
        // GLFW's description quotes the environment: still one line
        {"a display name with a newline", launch{.env = {"DISPLAY=:64999\nx", "WAYLAND_DISPLAY"}},
         "gyrel: failed to initialise GLFW: X11: Failed to open display :64999\\nx\n"},
        // prlimit starts the program with a lower descriptor limit (it
        // execs, so the process is the same)
        {"too few file descriptors for GLFW",
         launch{.args = {"--nofile=5", gyrel_binary()}, .binary = "/usr/bin/prlimit"},
         "gyrel: failed to initialise GLFW: X11: Failed to create empty event pipe: Too many open files\n"},
        {"a driver that offers only 3.3", launch{.env = {"MESA_GL_VERSION_OVERRIDE=3.3"}},
         no_context + "GLX: Failed to create context: GLXBadFBConfig\n"},
        {"a driver that offers 4.2 but not 4.3", launch{.env = {"MESA_GL_VERSION_OVERRIDE=4.2"}},
         no_context + "GLX: Failed to create context: GLXBadFBConfig\n"},
        {"no GL entry points to be had", launch{.env = [] {
             std::vector<std::string> env = preload_env(GYREL_RECORDER);
             env.push_back("GYREL_GL_HIDE_ENTRY_POINTS=1");
             return env;
         }()},
         "gyrel: failed to load the OpenGL entry points\n"},
    };
    ASSERT_NE(access("/tmp/.X11-unix/X64999", F_OK), 0) << "display :64999 exists here";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        run_result res = run_to_its_end(c.run);
        EXPECT_TRUE(expect_exit(res, 1, "", c.message));
        EXPECT_FALSE(res.core_dumped);
    }
}

// The display lost during the run: the X server gone (killed, or ended as
// at the session's end: the program is told alike), or the window
// destroyed by another client, as xdotool windowclose does.  One line and
// status 1 each, where Xlib would write its own (one, or six for the
// refused request).  --info's size line says the first frame was shown.
TEST(e2e_window, a_display_lost_during_the_run_ends_it_in_one_line)
{
    temp_file data(std::string(3, '\0'));
    const std::string size_line = "framebuffer size = 600 x 600\n";
    auto first_frame_shown = [&](const gyrel_process& p) {
        return wait_while_running(p, [&] { return read_file(p.out_path).find(size_line) != std::string::npos; },
                                  window_timeout_s);
    };
    // Standard output holds --info's lines, the size last.
    auto expect_lost = [&](const run_result& res, const std::string& message) {
        EXPECT_TRUE(res.out.ends_with(size_line)) << res.out;
        EXPECT_TRUE(expect_exit(res, 1, res.out, message));
    };
    for (int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal == SIGKILL ? "the server killed" : "the server ended");
        own_x_server x;
        ASSERT_TRUE(start_x_server(x));
        gyrel_process g = start_gyrel(launch{.args = {"--info", data.path}, .env = {"DISPLAY=" + x.name}});
        ASSERT_TRUE(first_frame_shown(g)) << read_file(g.err_path);
        signal_gyrel(x.proc, signal);
        run_result res = wait_gyrel(g, close_timeout_s);
        expect_lost(res, "gyrel: lost the connection to the X display \"" + x.name + "\"\n");
    }
    {
        SCOPED_TRACE("the window destroyed by another client");
        running_gyrel r;
        ASSERT_TRUE(start_with_window(r, launch{.args = {"--info", data.path}}));
        ASSERT_TRUE(first_frame_shown(r.proc));
        destroy_window(r.dpy, r.window);
        run_result res = wait_gyrel(r.proc, close_timeout_s);
        expect_lost(res, "gyrel: the X display refused a request: BadDrawable (invalid Pixmap or Window parameter)\n");
    }
}

}  // namespace
