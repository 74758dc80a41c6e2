// SPDX-License-Identifier: MIT
// The program as the desktop's wallpaper on Wayland (--wallpaper), on a
// real sway, headless, run as its user: what each output shows is read
// back with grim and compared, to the bit, with the snapshot of the same
// size drawn offscreen.  It covers every output at its size and scale,
// only the outputs --output names, and an output added while it runs; it
// lies in the layer asked for, under or over a window; it draws nothing on
// an output the compositor does not show; it ends with status 0 and no
// word on SIGTERM and SIGINT, and with the window's one line when the
// compositor goes.  A compositor without layer-shell (Weston), no
// compositor at all, and an output name that matches none are refused in
// one line, before anything is drawn.  And the shell completes --output
// with the outputs sway has.
#include "e2e_common.h"
#include "png_file.h"
#include "processes.h"
#include "sway.h"
#include "temp_files.h"
#include "weston.h"

#include <csignal>
#include <filesystem>

namespace {

// Three bytes of a data file: from the second frame on every frame draws
// the curve they make, the same in each (the file-driven mode does not
// turn it), so that an output can be compared with a snapshot at the
// moment after the first update.  Bytes 0x12 0x34 0x56 make a curve that
// reaches far from the centre, to the outer gaps of a window.
constexpr char data_bytes[] = "\x12\x34\x56";

// Seconds a wallpaper gets to show its curve on every output: start-up
// and a frame on llvmpipe, on two loaded cores.
constexpr double shown_timeout_s = 60.0;

// What the output must show: the curve of data_bytes offscreen at w x h
// pixels, as the snapshot after one update draws it, with the window's
// one-pixel points (a snapshot given its size grows its pen; a wallpaper
// draws the window's curve).
rgb_image expected_picture(int w, int h)
{
    temp_dir dir;
    std::string data = dir.file("data", std::string_view(data_bytes, 3));
    std::string shot = (dir.path / "expected.png").string();
    std::string size = std::to_string(w) + "x" + std::to_string(h);
    run_result r = run_to_its_end(launch{.args = {"--snapshot", shot, "--size", size, "--pen", "1", "--at", "1",
                                                  "--headless", data}});
    EXPECT_TRUE(expect_exit(r, 0, "", "")) << "the expected picture at " << size;
    return read_png(shot).rgb();
}

// A process the test started beside the wallpaper (a window, another
// wallpaper), collected however the test ends.
struct client_run {
    gyrel_process proc;

    ~client_run()
    {
        if (proc.pid > 0)
            kill_gyrel(proc);
    }
};

// A wallpaper running on sway, with its data file where sway's user can
// read it.
struct wallpaper_run {
    sway_run sway;
    gyrel_process proc;

    ~wallpaper_run()
    {
        if (proc.pid > 0)
            kill_gyrel(proc);
    }
};

// gyrel --wallpaper with args, then the data file, on w's sway.
void start_gyrel_on(wallpaper_run& w, std::vector<std::string> args)
{
    args.insert(args.begin(), "--wallpaper");
    args.push_back(w.sway.program_dir.file("data", std::string_view(data_bytes, 3)));
    w.proc = start_gyrel(on_sway(w.sway, launch{.args = args}));
}

// Starts sway with outputs, then the wallpaper on it.
::testing::AssertionResult start_wallpaper(wallpaper_run& w, const std::vector<output_mode>& outputs)
{
    ::testing::AssertionResult started = start_sway(w.sway, outputs);
    if (started)
        start_gyrel_on(w, {});
    return started;
}

// The first pixel where the output's picture differs from want inside the
// rectangle (the whole picture by default), or success.
::testing::AssertionResult same_within(const rgb_image& seen, const rgb_image& want, int x0 = 0, int y0 = 0,
                                       int w = -1, int h = -1)
{
    if (seen.width != want.width || seen.height != want.height)
        return ::testing::AssertionFailure() << seen.width << " x " << seen.height << " shown, " << want.width
                                             << " x " << want.height << " expected";
    w = w < 0 ? seen.width : w;
    h = h < 0 ? seen.height : h;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (!std::equal(seen.at(x, y), seen.at(x, y) + 3, want.at(x, y)))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") from the top left is "
                                                     << describe_pixel(seen.at(x, y)) << ", expected "
                                                     << describe_pixel(want.at(x, y));
    return ::testing::AssertionSuccess();
}

// Waits until the output shows a picture for which check succeeds, while
// gyrel runs; the last check's failure, and how gyrel ended if it did,
// when none came in time.
template <class Check>
::testing::AssertionResult output_comes_to(wallpaper_run& w, const std::string& output, Check check,
                                           double timeout_s = shown_timeout_s)
{
    ::testing::AssertionResult last = ::testing::AssertionFailure() << "nothing read";
    bool came = wait_until(
        [&] {
            png_picture pic = read_output(w.sway, output);
            last = pic.read ? check(pic.rgb()) : ::testing::AssertionFailure() << "grim read nothing of " << output;
            return bool(last) || !gyrel_running(w.proc);
        },
        timeout_s, 0.1);
    if (came && gyrel_running(w.proc))
        return ::testing::AssertionSuccess();
    if (!gyrel_running(w.proc)) {
        run_result r = wait_gyrel(w.proc, 1.0);
        return ::testing::AssertionFailure() << output << ": gyrel ended, status " << r.status << " signal "
                                             << r.signal << "\nstderr: " << r.err;
    }
    return ::testing::AssertionFailure() << output << ": " << last.message();
}

::testing::AssertionResult output_shows(wallpaper_run& w, const std::string& output, const rgb_image& want)
{
    return output_comes_to(w, output, [&](const rgb_image& seen) { return same_within(seen, want); });
}

// Two outputs of different sizes, the second at scale 2: its buffer has
// two pixels to each of the compositor's units, and a wallpaper drawn at
// the size configured alone would show its curve at half the resolution.
TEST(e2e_wallpaper, covers_every_output_at_its_size_and_scale)
{
    const output_mode first{640, 480, 1}, second{800, 600, 2};
    rgb_image want_first = expected_picture(first.width, first.height);
    rgb_image want_second = expected_picture(second.width, second.height);
    wallpaper_run w;
    ASSERT_TRUE(start_wallpaper(w, {first, second}));
    EXPECT_TRUE(output_shows(w, "HEADLESS-1", want_first));
    EXPECT_TRUE(output_shows(w, "HEADLESS-2", want_second));
}

// Each output named shows the curve; every other one what it showed before
// the run (sway's own background), to the bit.
TEST(e2e_wallpaper, draws_on_the_outputs_named_alone)
{
    const output_mode mode{640, 480, 1};
    rgb_image want = expected_picture(mode.width, mode.height);
    struct {
        const char* label;
        std::vector<std::string> args;
        std::vector<bool> shows_curve;  // HEADLESS-1, -2, -3
    } const cases[] = {
        {"one output", {"--output", "HEADLESS-2"}, {false, true, false}},
        {"two outputs, in an order of their own", {"--output=HEADLESS-3", "--output", "HEADLESS-1"}, {true, false, true}},
        {"a name given twice", {"--output", "HEADLESS-1", "--output", "HEADLESS-1"}, {true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        wallpaper_run w;
        ASSERT_TRUE(start_sway(w.sway, {mode, mode, mode}));
        std::vector<rgb_image> before;
        for (int i = 1; i <= 3; ++i)
            before.push_back(read_output(w.sway, "HEADLESS-" + std::to_string(i)).rgb());
        start_gyrel_on(w, c.args);
        for (int i = 0; i < 3; ++i) {
            if (c.shows_curve[std::size_t(i)]) {
                EXPECT_TRUE(output_shows(w, "HEADLESS-" + std::to_string(i + 1), want));
            }
        }
        // Once the outputs named show the curve, every surface gyrel made
        // has been drawn: the others are as they were.
        for (int i = 0; i < 3; ++i) {
            if (!c.shows_curve[std::size_t(i)]) {
                EXPECT_TRUE(same_within(read_output(w.sway, "HEADLESS-" + std::to_string(i + 1)).rgb(),
                                        before[std::size_t(i)]))
                    << "HEADLESS-" << i + 1 << " was not named";
            }
        }
    }
}

TEST(e2e_wallpaper, an_output_added_while_it_runs_gets_the_curve)
{
    const output_mode first{640, 480, 1}, added{1024, 768, 1};
    rgb_image want_first = expected_picture(first.width, first.height);
    rgb_image want_added = expected_picture(added.width, added.height);
    wallpaper_run w;
    ASSERT_TRUE(start_wallpaper(w, {first}));
    ASSERT_TRUE(output_shows(w, "HEADLESS-1", want_first));
    ASSERT_TRUE(add_output(w.sway, "HEADLESS-2", added));
    EXPECT_TRUE(output_shows(w, "HEADLESS-2", want_added));
    EXPECT_TRUE(output_shows(w, "HEADLESS-1", want_first));
}

// A layer below the windows shows in the gaps sway leaves around a window
// alone; one above them covers the window too.  bottom lies over another
// client's background (swaybg's, made first), whatever the order.
TEST(e2e_wallpaper, lies_in_the_layer_asked_for)
{
    const output_mode mode{640, 480, 1};
    constexpr int gap = 40;  // pixels, on every side of the window
    rgb_image want = expected_picture(mode.width, mode.height);
    struct {
        const char* layer;
        bool over_the_window;
    } const cases[] = {
        {"background", false},
        {"bottom", false},
        {"top", true},
        {"overlay", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer);
        wallpaper_run w;
        ASSERT_TRUE(start_sway(w.sway, {mode}, "default_border none\ngaps outer " + std::to_string(gap) + "\n"));
        // A window of llvmpipe's own that fills the output within the gaps,
        // black inside (opaque).
        client_run window{start_gyrel(on_sway(w.sway, launch{.args = {"-o"}, .binary = "/usr/bin/weston-simple-egl"}))};
        client_run background;
        if (std::string(c.layer) == "bottom")
            background.proc = start_gyrel(on_sway(w.sway, launch{.args = {"-c", "#ff0000"}, .binary = "/usr/bin/swaybg"}));
        start_gyrel_on(w, {"--layer", c.layer});
        auto gaps_show_the_curve = [&](const rgb_image& seen) {
            ::testing::AssertionResult top = same_within(seen, want, 0, 0, mode.width, gap);
            ::testing::AssertionResult left = same_within(seen, want, 0, 0, gap, mode.height);
            return !top ? top : left;
        };
        if (c.over_the_window) {
            EXPECT_TRUE(output_shows(w, "HEADLESS-1", want));
        } else {
            EXPECT_TRUE(output_comes_to(w, "HEADLESS-1", [&](const rgb_image& seen) {
                ::testing::AssertionResult gaps = gaps_show_the_curve(seen);
                if (!gaps)
                    return gaps;
                // The window's inside is black where the curve is not.
                const std::uint8_t* centre = seen.at(mode.width / 2, gap + 10);
                if (!near_colour(centre, colour{0, 0, 0}))
                    return ::testing::AssertionFailure() << "the window does not show at its top centre: "
                                                         << describe_pixel(centre);
                return ::testing::AssertionSuccess();
            }));
        }
    }
}

// A fullscreen window hides the background: sway sends its surfaces no
// frame callbacks, and gyrel, paced by them, waits without drawing or
// using the CPU until the window goes and the output shows it again.
TEST(e2e_wallpaper, draws_nothing_on_an_output_not_shown)
{
    const output_mode mode{640, 480, 1};
    rgb_image want = expected_picture(mode.width, mode.height);
    wallpaper_run w;
    ASSERT_TRUE(start_wallpaper(w, {mode}));
    ASSERT_TRUE(output_shows(w, "HEADLESS-1", want));
    client_run window{start_gyrel(on_sway(w.sway, launch{.args = {"-f", "-o"}, .binary = "/usr/bin/weston-simple-egl"}))};
    ASSERT_TRUE(output_comes_to(w, "HEADLESS-1", [&](const rgb_image& seen) {
        return same_within(seen, want) ? ::testing::AssertionFailure() << "the curve still shows"
                                       : ::testing::AssertionSuccess();
    }));
    // Idle: a whole second without a hundredth of a second of CPU time, where
    // a frame on llvmpipe costs two to nine.  Each look measures the second
    // since the last.
    constexpr double quiet_s = 1.0, idle_cpu_s = 0.01;
    double before = cpu_seconds_of(w.proc.pid);
    sleep_seconds(quiet_s);
    bool idle = wait_until(
        [&] {
            double now = cpu_seconds_of(w.proc.pid);
            bool quiet = now - before <= idle_cpu_s;
            before = now;
            return quiet;
        },
        shown_timeout_s, quiet_s);
    EXPECT_TRUE(idle) << "gyrel went on using the CPU under a fullscreen window";
    kill_gyrel(window.proc);
    // Drawn again once shown: its CPU time grows.
    EXPECT_TRUE(wait_until([&] { return cpu_seconds_of(w.proc.pid) - before > idle_cpu_s; }, shown_timeout_s));
    EXPECT_TRUE(output_shows(w, "HEADLESS-1", want));
}

// How a session manager ends a wallpaper (SIGTERM, or SIGINT from a
// terminal): status 0, no word; the compositor gone: the window's one line.
TEST(e2e_wallpaper, ends_quietly_on_a_signal_and_in_one_line_without_its_compositor)
{
    const output_mode mode{640, 480, 1};
    rgb_image want = expected_picture(mode.width, mode.height);
    struct {
        const char* label;
        int signal;           // sent to gyrel; 0: sway is killed instead
        int status;
        bool says_lost;
    } const cases[] = {
        {"SIGTERM", SIGTERM, 0, false},
        {"SIGINT", SIGINT, 0, false},
        {"sway killed", 0, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        wallpaper_run w;
        ASSERT_TRUE(start_wallpaper(w, {mode}));
        ASSERT_TRUE(output_shows(w, "HEADLESS-1", want));
        std::string lost = "gyrel: lost the connection to the Wayland display \"" + w.sway.wayland_display + "\"\n";
        if (c.signal)
            signal_gyrel(w.proc, c.signal);
        else
            kill_gyrel(w.sway.proc);
        EXPECT_TRUE(expect_exit(wait_gyrel(w.proc, close_timeout_s), c.status, "", c.says_lost ? lost : ""));
    }
}

// Refused in one line, with what to use instead, before anything is drawn.
TEST(e2e_wallpaper, refuses_what_it_cannot_draw_on)
{
    temp_dir empty_runtime;
    const std::string no_compositor =
        "gyrel: --wallpaper needs a Wayland compositor, and none answers (socket \""
        + (empty_runtime.path / "wayland-0").string()
        + "\"): on X11, --root draws the curve on the desktop; or run gyrel in a window\n";
    const std::string no_layer_shell =
        "gyrel: the Wayland compositor has no layer-shell (zwlr_layer_shell_v1), which --wallpaper needs "
        "(GNOME and Weston have none): run gyrel in a window there, or with --root on X11\n";
    {
        SCOPED_TRACE("no compositor");
        EXPECT_TRUE(expect_exit(run_to_its_end(launch{.args = {"--wallpaper"},
                                                      .env = {"WAYLAND_DISPLAY", "DISPLAY",
                                                              "XDG_RUNTIME_DIR=" + empty_runtime.path.string()}}),
                                1, "", no_compositor));
    }
    {
        SCOPED_TRACE("Weston, which has no layer-shell");
        weston_run weston;
        ASSERT_TRUE(start_weston(weston, "headless-backend.so"));
        EXPECT_TRUE(expect_exit(run_to_its_end(on_wayland(weston, launch{.args = {"--wallpaper"}})), 1, "",
                                no_layer_shell));
    }
    {
        SCOPED_TRACE("an output name that matches none");
        sway_run sway;
        ASSERT_TRUE(start_sway(sway, {{640, 480, 1}, {800, 600, 1}}));
        EXPECT_TRUE(expect_exit(run_to_its_end(on_sway(sway, launch{.args = {"--wallpaper", "--output", "HEADLESS-1",
                                                                             "--output", "DP-1"}})),
                                1, "",
                                "gyrel: --output \"DP-1\" matches no output; the outputs are: \"HEADLESS-1\", "
                                "\"HEADLESS-2\"\n"));
    }
}

// The shell's completion of --output offers the outputs sway names.
TEST(e2e_wallpaper, the_shell_completes_the_outputs_sway_has)
{
    sway_run sway;
    ASSERT_TRUE(start_sway(sway, {{640, 480, 1}, {800, 600, 1}}));
    auto offered = [&](const std::string& words) {
        std::string script = std::string(GYREL_SOURCE_DIR) + "/shell/gyrel.bash";
        gyrel_process bash = start_gyrel(launch{
            .args = {"--norc", "--noprofile", "-c",
                     "shopt -s extglob; . \"$0\"; COMP_WORDS=(" + words
                         + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _gyrel; printf '%s\\n' \"${COMPREPLY[@]}\"",
                     script},
            .env = {"SWAYSOCK=" + sway.ipc_socket},
            .binary = "/bin/bash"});
        run_result r = wait_gyrel(bash, sway_timeout_s);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    EXPECT_EQ(offered("gyrel --wallpaper --output \"\""), "HEADLESS-1\nHEADLESS-2\n");
    EXPECT_EQ(offered("gyrel --output = HEADLESS-2"), "HEADLESS-2\n");
}

}  // namespace
