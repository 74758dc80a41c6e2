// SPDX-License-Identifier: MIT
// The keys, as a user presses them in the real program's window: Escape
// ends the run as the close button does, other keys do nothing, F11
// switches between full screen and the window (and --fullscreen starts
// there).  What the S key saves, and how it names it: pictures_test.cpp.
#include "e2e_common.h"
#include "temp_files.h"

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
// fills the screen, then the 600 x 600 window again.  --fullscreen starts
// there.  Escape still ends it.
TEST(e2e_keys, f11_switches_full_screen_and_back)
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
            int w = full ? screen_w : 600, h = full ? screen_h : 600;
            rgb_image img = wait_for_image(r, [&](const rgb_image& i) { return shows_centred_circle(i, w, h); });
            EXPECT_TRUE(shows_centred_circle(img, w, h));
            ASSERT_TRUE(send_key(dpy, r.window, "F11"));
            full = !full;
        }
        ASSERT_TRUE(send_key(dpy, r.window, "Escape"));
        EXPECT_TRUE(expect_exit(wait_gyrel(r.proc, close_timeout_s), 0, "", ""));
    }
}

}  // namespace
