// SPDX-License-Identifier: MIT
// The program drawing into a window another program made, as the
// screensavers and the desktop's background have it on X11: a real
// xscreensaver running it as its display mode, activated and deactivated;
// a window of the test's own client, filled, resized, hidden, covered and
// destroyed under it; --root on the root window; the windows it refuses;
// SIGTERM; --max-fps's rate, measured from the frames the X server saw.
// Each test has an X server of its own: nothing another test shows can
// cover its windows, and the saver blanks only its own screen.
#include "e2e_common.h"
#include "frame_watch.h"
#include "temp_files.h"
#include "x_server.h"
#include "xscreensaver.h"

#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>

namespace {

// The size of an own_x_server's screen.
constexpr int screen_width = 1280, screen_height = 1024;

std::string hex_id(Window w)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", w);
    return text;
}

// Three zero bytes: a circle about the centre spanning the middle half of
// each axis of whatever it is drawn into (shows_centred_circle).
const std::string zero_bytes(3, '\0');

// A run that a failed assertion leaves behind is killed with it.
struct started_run {
    gyrel_process p;

    explicit started_run(const launch& l) : p(start_gyrel(l)) {}
    ~started_run()
    {
        if (gyrel_running(p))
            kill_gyrel(p);
    }
    started_run(const started_run&) = delete;
    started_run& operator=(const started_run&) = delete;
};

// A run of the program on the test's own server.
launch on_server(const own_x_server& x, std::vector<std::string> args)
{
    return launch{.args = std::move(args), .env = {"DISPLAY=" + x.name, "XSCREENSAVER_WINDOW"}};
}

// Waits until the window's picture satisfies ready; the last picture.
template <class Pred>
rgb_image wait_for_picture(Display* dpy, Window w, Pred ready, double timeout_s = window_timeout_s)
{
    rgb_image img;
    wait_until(
        [&] {
            img = read_window(dpy, w);
            return !img.rgb.empty() && ready(img);
        },
        timeout_s, 0.1);
    return img;
}

rgb_image wait_for_circle(Display* dpy, Window w, int width, int height)
{
    return wait_for_picture(dpy, w, [&](const rgb_image& i) { return bool(shows_centred_circle(i, width, height)); });
}

// Nanoseconds the process's threads have run, all of them (the driver's
// own included), from the scheduler's account.
long long cpu_ns(pid_t pid)
{
    long long total = 0;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = opendir(tasks.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            std::ifstream stat(tasks + "/" + e->d_name + "/schedstat");
            long long ns = 0;
            if (stat >> ns)
                total += ns;
        }
        closedir(d);
    }
    return total;
}

// A frame costs tens of milliseconds of CPU on any machine; a process
// blocked on its X connection, none.  Less than this in a span of
// idle_span_s is no frame drawn.
constexpr long long idle_ns = 5'000'000;
constexpr double idle_span_s = 1.0;

// Whether the process ran less than idle_ns over the next idle_span_s.
bool idle_for_a_span(pid_t pid)
{
    long long before = cpu_ns(pid);
    sleep_seconds(idle_span_s);
    return cpu_ns(pid) - before < idle_ns;
}

TEST(e2e_desktop_x11, xscreensaver_runs_it_while_active_and_it_ends_on_deactivation)
{
    own_x_server x;
    ASSERT_TRUE(start_x_server(x));
    placed_gyrel copy;
    copy.dir.file("zeros", zero_bytes);
    // As xscreensaver's own modes are listed: the single-dash -root.
    xscreensaver_run saver;
    ASSERT_TRUE(start_xscreensaver(saver, x.name, copy.command("-root zeros")));
    EXPECT_TRUE(running_copies(copy.binary()).empty()) << "started before activation";

    run_result activated = xscreensaver_command(saver, "-activate");
    ASSERT_EQ(activated.status, 0) << activated.err;
    ASSERT_TRUE(wait_until([&] { return running_copies(copy.binary()).size() == 1; }, window_timeout_s))
        << "the mode never ran; xscreensaver's log:\n" << read_file(saver.proc.err_path);
    // On the screen: xscreensaver's window covers it, and the curve fills
    // that window.
    Display* dpy = open_display(x.name);
    rgb_image screen = wait_for_circle(dpy, root_window(dpy), screen_width, screen_height);
    EXPECT_TRUE(shows_centred_circle(screen, screen_width, screen_height));
    close_display(dpy);

    run_result deactivated = xscreensaver_command(saver, "-deactivate");
    ASSERT_EQ(deactivated.status, 0) << deactivated.err;
    // It ends its mode with SIGTERM (how the program takes it, status 0,
    // is root_window_filled_and_sigterm_ends_the_run_cleanly's), then
    // destroys the window.
    EXPECT_TRUE(wait_until([&] { return running_copies(copy.binary()).empty(); }, close_timeout_s))
        << "still running after deactivation";
}

// A window another client made: the curve fills it, follows its resizes,
// and the run ends with status 0 and nothing said when that client
// destroys it.  Its id in decimal, and then in hexadecimal.
TEST(e2e_desktop_x11, fills_another_clients_window_follows_it_and_ends_when_it_is_destroyed)
{
    own_x_server x;
    ASSERT_TRUE(start_x_server(x));
    temp_file zeros(zero_bytes);
    for (bool hex : {false, true}) {
        SCOPED_TRACE(hex ? "id in hexadecimal" : "id in decimal");
        Display* dpy = open_display(x.name);
        Window w = make_window(dpy, 400, 300);
        started_run run(on_server(x, {"--window-id", hex ? hex_id(w) : std::to_string(w), zeros.path}));
        gyrel_process& p = run.p;
        EXPECT_TRUE(shows_centred_circle(wait_for_circle(dpy, w, 400, 300), 400, 300));
        resize_window(dpy, w, 640, 200);
        EXPECT_TRUE(shows_centred_circle(wait_for_circle(dpy, w, 640, 200), 640, 200));
        int width = 0, height = 0;
        window_size(dpy, w, &width, &height);
        EXPECT_EQ(width, 640) << "the program resized the host's window";
        EXPECT_EQ(height, 200) << "the program resized the host's window";
        destroy_window(dpy, w);
        EXPECT_TRUE(expect_exit(wait_gyrel(p, close_timeout_s), 0, "", ""));
        close_display(dpy);
    }
}

// --root draws into the root window, the desktop's background, when no
// saver names a window; SIGTERM, a saver's way of ending its mode, ends
// the run as its end: status 0, nothing said.
TEST(e2e_desktop_x11, root_window_filled_and_sigterm_ends_the_run_cleanly)
{
    own_x_server x;
    ASSERT_TRUE(start_x_server(x));
    temp_file zeros(zero_bytes);
    Display* dpy = open_display(x.name);
    started_run run(on_server(x, {"--root", zeros.path}));
    gyrel_process& p = run.p;
    EXPECT_TRUE(shows_centred_circle(wait_for_circle(dpy, root_window(dpy), screen_width, screen_height),
                                     screen_width, screen_height));
    signal_gyrel(p, SIGTERM);
    EXPECT_TRUE(expect_exit(wait_gyrel(p, close_timeout_s), 0, "", ""));
    close_display(dpy);
}

// The X server gone during the run (the session ended under it): one
// line, status 1, as for the program's own window.
TEST(e2e_desktop_x11, a_lost_x_server_ends_it_with_one_line)
{
    own_x_server x;
    ASSERT_TRUE(start_x_server(x));
    temp_file zeros(zero_bytes);
    Display* dpy = open_display(x.name);
    Window w = make_window(dpy, 200, 200);
    started_run run(on_server(x, {"--window-id", hex_id(w), zeros.path}));
    EXPECT_TRUE(shows_centred_circle(wait_for_circle(dpy, w, 200, 200), 200, 200));
    // The window outlives this connection, which is closed before the
    // server goes (Xlib's handler would end the test with it): a window
    // destroyed with its client would end the run as a host ends it.
    keep_windows_after_close(dpy);
    close_display(dpy);
    kill_gyrel(x.proc);
    EXPECT_TRUE(expect_exit(wait_gyrel(run.p, close_timeout_s), 1, "",
                            "gyrel: lost the connection to the X display \"" + x.name + "\"\n"));
}

// What cannot be drawn into: one line, status 1, before any frame.
TEST(e2e_desktop_x11, refuses_a_window_it_cannot_draw_into)
{
    own_x_server x;
    ASSERT_TRUE(start_x_server(x));
    Display* dpy = open_display(x.name);
    Window gone = make_window(dpy, 100, 100);
    destroy_window(dpy, gone);
    Window input_only = make_window(dpy, 100, 100, host_visual::input_only);
    const std::string display = "\"" + x.name + "\"";
    struct {
        const char* label;
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string err;
    } const cases[] = {
        {"an id that names no window", {"--window-id", hex_id(gone)}, {},
         "gyrel: no window " + hex_id(gone) + " on the X display " + display + "\n"},
        {"a saver's window that is gone", {"--root"}, {"XSCREENSAVER_WINDOW=" + hex_id(gone)},
         "gyrel: no window " + hex_id(gone) + " on the X display " + display + "\n"},
        {"an input-only window", {"-window-id", std::to_string(input_only)}, {},
         "gyrel: cannot draw into window " + hex_id(input_only) + ": it is an input-only window\n"},
        {"a saver's id that is no number", {"-root"}, {"XSCREENSAVER_WINDOW=0x12g"},
         "gyrel: invalid XSCREENSAVER_WINDOW \"0x12g\": not a window's id in hexadecimal\n"},
        {"no X display", {"--window-id", hex_id(input_only)}, {"DISPLAY=:65534"},
         "gyrel: cannot open the X display \":65534\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        launch l = on_server(x, c.args);
        l.env.insert(l.env.end(), c.env.begin(), c.env.end());
        EXPECT_TRUE(expect_exit(run_to_its_end(l), 1, "", c.err));
    }
    close_display(dpy);

    // A screen of 8-bit colour, whose visuals Mesa draws none of: EGL
    // says so in a warning of its own, then the one line.
    SCOPED_TRACE("a visual EGL cannot draw to");
    own_x_server eight_bit;
    ASSERT_TRUE(start_x_server(eight_bit, "640x480x8"));
    dpy = open_display(eight_bit.name);
    Window root = root_window(dpy);
    rgb_image before = read_window(dpy, root);
    launch l = on_server(eight_bit, {"--root"});
#ifdef __SANITIZE_ADDRESS__
    // Mesa's driver, loaded for the display and unloaded when it finds no
    // config, leaves a block of 128 bytes that LeakSanitizer finds at exit
    // in a module it can no longer name (so no suppression can): that run
    // is checked by AddressSanitizer and UBSan without the leak check.
    l.env.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
    run_result res = run_to_its_end(l);
    EXPECT_TRUE(expect_exit(res, 1, "", res.err));
    std::string last_line = res.err.substr(res.err.rfind('\n', res.err.size() - 2) + 1);
    EXPECT_EQ(last_line, "gyrel: cannot draw into window " + hex_id(root)
                             + " of depth 8: EGL cannot be initialised on the X display: EGL_NOT_INITIALIZED\n")
        << res.err;
    EXPECT_EQ(res.err.find("gyrel:"), res.err.size() - last_line.size()) << "more than one line of the program's own";
    EXPECT_TRUE(same_picture(read_window(dpy, root), before)) << "drawn into";
    close_display(dpy);
}

// Frames at --max-fps come at its rate, as the X server saw them arrive,
// over a span of many frames: a deadline clock, whose late frames do not
// push the next ones back.  The rate is one any machine holds (a frame
// takes up to 90 ms on llvmpipe).
TEST(e2e_desktop_x11, max_fps_holds_its_rate)
{
    constexpr int fps = 4;
    constexpr std::size_t intervals = 24;  // 6 s
    constexpr double tolerance = 0.03;
    own_x_server x;
    ASSERT_TRUE(start_x_server(x));
    Display* dpy = open_display(x.name);
    Window w = make_window(dpy, 300, 300);
    frame_watch frames(x.name, w);
    started_run run(on_server(x, {"--window-id", hex_id(w), "--max-fps", std::to_string(fps)}));
    gyrel_process& p = run.p;
    ASSERT_TRUE(frames.wait_for(2, window_timeout_s)) << "no frames";
    std::size_t first = frames.seen() - 1;
    ASSERT_TRUE(frames.wait_for(intervals, 4.0 * intervals / fps)) << frames.seen() - first << " frames";
    std::size_t last = first + intervals;
    double span_s = double(frames.times_ms[last] - frames.times_ms[first]) / 1000.0;
    double rate = double(intervals) / span_s;
    EXPECT_NEAR(rate, fps, fps * tolerance) << intervals << " frames in " << span_s << " s";
    signal_gyrel(p, SIGTERM);
    EXPECT_TRUE(expect_exit(wait_gyrel(p, close_timeout_s), 0, "", ""));
    close_display(dpy);
}

// Unmapped, or covered whole by another window: no frame, no CPU, for as
// long as it lasts; shown again, the frames come back.
TEST(e2e_desktop_x11, draws_nothing_while_its_window_is_hidden)
{
    own_x_server x;
    ASSERT_TRUE(start_x_server(x));
    Display* dpy = open_display(x.name);
    Window w = make_window(dpy, 300, 300, host_visual::default_visual, 100, 100);
    // A larger window over it, once raised.
    Window cover = make_window(dpy, 500, 500, host_visual::default_visual, 0, 0);
    unmap_window(dpy, cover);
    frame_watch frames(x.name, w);
    started_run run(on_server(x, {"--window-id", hex_id(w), "--max-fps", "0"}));
    gyrel_process& p = run.p;
    ASSERT_TRUE(frames.wait_for(2, window_timeout_s)) << "no frames";
    struct {
        const char* label;
        void (*hide)(Display*, Window w, Window cover);
        void (*show)(Display*, Window w, Window cover);
    } const cases[] = {
        {"unmapped", [](Display* d, Window win, Window) { unmap_window(d, win); },
         [](Display* d, Window win, Window) { map_window(d, win); }},
        {"covered by another window", [](Display* d, Window, Window c) { map_window(d, c); },
         [](Display* d, Window, Window c) { unmap_window(d, c); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.hide(dpy, w, cover);
        // The frame being drawn when it was hidden ends; then nothing runs.
        bool idle = false;
        for (int span = 0; span < int(window_timeout_s / idle_span_s) && !idle; ++span)
            idle = idle_for_a_span(p.pid);
        ASSERT_TRUE(idle) << "never went idle";
        std::size_t seen = frames.seen();
        EXPECT_TRUE(idle_for_a_span(p.pid));
        EXPECT_TRUE(idle_for_a_span(p.pid));
        EXPECT_EQ(frames.seen(), seen) << "frames drawn while hidden";
        c.show(dpy, w, cover);
        EXPECT_TRUE(frames.wait_for(3, window_timeout_s)) << "no frames once shown again";
        EXPECT_TRUE(gyrel_running(p));
    }
    destroy_window(dpy, w);
    EXPECT_TRUE(expect_exit(wait_gyrel(p, close_timeout_s), 0, "", ""));
    close_display(dpy);
}

}  // namespace
