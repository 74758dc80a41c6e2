// SPDX-License-Identifier: MIT
// The keys, as a user presses them in the real program's window: Escape
// ends the run as the close button does, other keys do nothing, F11
// switches between full screen and the window (and --fullscreen starts
// there), and a key held down acts once.  What the S key saves, and how it
// names it: pictures_test.cpp.
#include "e2e_common.h"
#include "png_file.h"
#include "temp_files.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Escape ends the program as the close button does; other keys do nothing.
TEST(e2e_keys, escape_closes_the_window_and_other_keys_do_not)
{
    temp_file data("abcdefgh");
    struct {
        const char* label;
        std::vector<std::string> args;
    } const escape_cases[] = {
        {"clock mode", {}},
        {"file mode", {data.path}},
    };
    for (const auto& c : escape_cases) {
        SCOPED_TRACE(c.label);
        expect_runs_then_closes_cleanly(launch{.args = c.args}, "Escape");
    }

    running_gyrel r;
    ASSERT_TRUE(start_with_window(r));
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

// F11 takes the window full screen and back, at any time; the picture
// follows each time, as after any resize: the circle of three zero bytes
// fills the screen, then the window again, at the size it was asked for
// (600 x 600 unless --size says otherwise).  --fullscreen starts there.
// Escape still ends it.
TEST(e2e_keys, f11_switches_full_screen_and_back)
{
    temp_file data(std::string(3, '\0'));
    struct {
        const char* label;
        std::vector<std::string> args;
        bool starts_full_screen;
        int width = 600, height = 600;  // the window's, in screen units
    } const cases[] = {
        {"F11 from the window", {data.path}, false},
        {"--fullscreen, then F11", {"--fullscreen", data.path}, true},
        {"F11 from a window of --size 400x300", {"--size", "400x300", data.path}, false, 400, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        launch l{.args = c.args};
#ifdef __SANITIZE_ADDRESS__
        // A window created full screen leaves a dynamic TLS block that GCC
        // 12's LeakSanitizer cannot read at exit: its tracer crashes ("Tracer
        // caught signal 11") whatever the program did.  That run is checked
        // by AddressSanitizer and UBSan without the leak check, which every
        // other run of the suite keeps.
        if (c.starts_full_screen)
            l.env.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
        running_gyrel r;
        ASSERT_TRUE(start_with_window(r, l));
        Display* dpy = r.dpy;
        int screen_w = 0, screen_h = 0;
        screen_size(dpy, &screen_w, &screen_h);
        ASSERT_GT(screen_w, 600) << "the display is no larger than the window";
        bool full = c.starts_full_screen;
        for (int switches = 0; switches < 3; ++switches) {
            SCOPED_TRACE(full ? "full screen" : "windowed");
            int w = full ? screen_w : c.width, h = full ? screen_h : c.height;
            rgb_image img = wait_for_image(r, [&](const rgb_image& i) { return shows_centred_circle(i, w, h); });
            EXPECT_TRUE(shows_centred_circle(img, w, h));
            ASSERT_TRUE(send_key(dpy, r.window, "F11"));
            full = !full;
        }
        ASSERT_TRUE(send_key(dpy, r.window, "Escape"));
        EXPECT_TRUE(expect_exit(wait_gyrel(r.proc, close_timeout_s), 0, "", ""));
    }
}

// F11 twice puts the window back where the user had moved it, at its
// size.
TEST(e2e_keys, f11_twice_puts_the_window_back_where_it_was_moved)
{
    temp_file data(std::string(3, '\0'));
    running_gyrel r;
    ASSERT_TRUE(start_with_window(r, launch{.args = {data.path}}));
    int screen_w = 0, screen_h = 0;
    screen_size(r.dpy, &screen_w, &screen_h);
    constexpr int moved_x = 137, moved_y = 71;
    move_window(r.dpy, r.window, moved_x, moved_y);
    int x = -1, y = -1;
    auto at = [&](int want_x, int want_y) {
        return wait_while_running(r.proc, [&] {
            window_position(r.dpy, r.window, &x, &y);
            return x == want_x && y == want_y;
        }, close_timeout_s);
    };
    ASSERT_TRUE(at(moved_x, moved_y)) << "the window did not move: it is at " << x << ", " << y;
    ASSERT_TRUE(send_key(r.dpy, r.window, "F11"));
    rgb_image full =
        wait_for_image(r, [&](const rgb_image& i) { return shows_centred_circle(i, screen_w, screen_h); });
    EXPECT_TRUE(shows_centred_circle(full, screen_w, screen_h));
    ASSERT_TRUE(send_key(r.dpy, r.window, "F11"));
    rgb_image back = wait_for_image(r, [&](const rgb_image& i) { return shows_centred_circle(i, 600, 600); });
    EXPECT_TRUE(shows_centred_circle(back, 600, 600));
    EXPECT_TRUE(at(moved_x, moved_y)) << "back at " << x << ", " << y << ", expected " << moved_x << ", " << moved_y;
    EXPECT_TRUE(expect_exit(close_gyrel(r), 0, "", ""));
}

// A key held down sends its repeats: they do not count as presses.  S
// held saves one frame; F11 held (an even number of presses, were the
// repeats counted) goes full screen once.
TEST(e2e_keys, a_held_key_acts_once_whatever_its_repeats)
{
    constexpr int repeats = 3;
    {
        SCOPED_TRACE("S held");
        temp_dir dir;
        fs::create_directory_symlink(fs::path(source_dir()) / "shaders", dir.path / "shaders");
        running_gyrel r;
        ASSERT_TRUE(start_with_window(r, launch{.cwd = dir.path.string()}));
        ASSERT_TRUE(send_key(r.dpy, r.window, "s", repeats));
        EXPECT_TRUE(wait_for_output_line(r.proc)) << "no frame saved";
        // Frames enough for every repeat to have been served, had it
        // counted.
        EXPECT_TRUE(wait_for_new_frames(r, repeats + 2));
        run_result res = close_gyrel(r);
        std::set<std::string> files = files_below(dir.path);
        ASSERT_EQ(files.size(), 1u) << ::testing::PrintToString(files);
        const fs::path saved = fs::canonical(dir.path) / *files.begin();
        const std::string first = res.out.substr(0, res.out.find('\n'));
        EXPECT_EQ(split_saved_line(first).path, saved.string());
        EXPECT_TRUE(expect_exit(res, 0, first + "\n", "")) << "one line";
        EXPECT_TRUE(read_png(saved.string()).read) << saved;
    }
    {
        SCOPED_TRACE("F11 held");
        running_gyrel r;
        ASSERT_TRUE(start_with_window(r));
        int screen_w = 0, screen_h = 0, w = 0, h = 0;
        screen_size(r.dpy, &screen_w, &screen_h);
        ASSERT_TRUE(wait_for_new_frames(r, 2));
        ASSERT_TRUE(send_key(r.dpy, r.window, "F11", repeats));
        EXPECT_TRUE(wait_while_running(r.proc, [&] {
            window_size(r.dpy, r.window, &w, &h);
            return w == screen_w && h == screen_h;
        }, window_timeout_s)) << "not full screen: " << w << " x " << h;
        // Still full screen frames later (the clock's curve changes every
        // frame): no repeat came after it.
        EXPECT_TRUE(wait_for_new_frames(r, repeats + 2));
        window_size(r.dpy, r.window, &w, &h);
        EXPECT_EQ(w, screen_w);
        EXPECT_EQ(h, screen_h);
        EXPECT_TRUE(expect_exit(close_gyrel(r), 0, "", ""));
    }
}

}  // namespace
