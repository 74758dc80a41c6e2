// SPDX-License-Identifier: MIT
// Pictures kept where there is no display: --snapshot with neither DISPLAY
// nor WAYLAND_DISPLAY set (or with --headless) draws offscreen, through
// EGL on Mesa's surfaceless platform.  Its pictures are the window's, to
// the bit on llvmpipe, PNG and SVG alike, at any --size; its frames make
// the window's GL calls; what it cannot have is said in one line, leaving
// no file.  A watched run without a display: window_test.cpp.
#include "commands.h"
#include "e2e_common.h"
#include "png_file.h"
#include "temp_files.h"

#include <filesystem>
#include <fstream>

#ifndef GYREL_TRACED
#error "GYREL_TRACED must name the traced build of the program"
#endif

namespace fs = std::filesystem;

namespace {

// The run's environment without any display: the program cannot open a
// window there, whatever it is asked.
const std::vector<std::string> no_display = {"DISPLAY", "WAYLAND_DISPLAY"};

launch without_display(std::vector<std::string> args, std::vector<std::string> env = {})
{
    env.insert(env.begin(), no_display.begin(), no_display.end());
    return launch{.args = std::move(args), .env = std::move(env)};
}

// A snapshot saved by run into shot, or a failure saying how the run ended.
::testing::AssertionResult saved(const launch& run, const fs::path& shot)
{
    run_result res = run_to_its_end(run);
    ::testing::AssertionResult ended = expect_exit(res, 0, "", "");
    if (!ended)
        return ended;
    if (!fs::exists(shot))
        return ::testing::AssertionFailure() << shot << " was not saved";
    return ::testing::AssertionSuccess();
}

// The number of pixels in which two pictures of one size differ.
int differing_pixels(const rgb_image& a, const rgb_image& b)
{
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            n += !std::equal(a.at(x, y), a.at(x, y) + 3, b.at(x, y));
    return n;
}

// Each kind of frame, kept in a window and offscreen, in PNG and SVG, with
// one-pixel points and with a wider pen: the files are the same, to the
// bit.  Mesa draws a window's buffers upside
// down, and a point on the edge between two rows lands on the other row
// when drawn the usual way into a framebuffer object: the clock's frames
// at 0.5 s and the bytes \001\001\001 are among the frames that show it.
TEST(e2e_offscreen, pictures_are_the_windows_own)
{
    temp_dir dir;
    std::string ones = dir.file("ones", "\x01\x01\x01");
    std::string zeros = dir.file("zeros", std::string(3, '\0'));
    struct {
        const char* label;
        std::vector<std::string> args;
        bool headless = false;  // with the display there, and --headless
        bool wide_pen = false;
    } const cases[] = {
        {.label = "the clock's first frame", .args = {}},
        {.label = "the clock at 0.5 s", .args = {"--at", "0.5"}},
        {.label = "the clock at 8.8 s, a rosette", .args = {"--at", "8.8"}},
        {.label = "the bytes 1 1 1", .args = {"--at", "1", ones}},
        {.label = "three zero bytes, a circle", .args = {"--at", "1", zeros}},
        {.label = "--headless beside a display", .args = {"--at", "0.5"}, .headless = true},
        // The pen's strokes, triangles, land on the same pixels too.
        {.label = "a rosette with the pen grown to 1.7 pixels", .args = {"--at", "8.8", "--size", "1000x1000"},
         .wide_pen = true},
        {.label = "the bytes 1 1 1 with a pen of 3.5 pixels", .args = {"--at", "1", "--pen", "3.5", ones},
         .wide_pen = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char* format : {"png", "svg"}) {
            SCOPED_TRACE(format);
            fs::path in_window = dir.path / (std::string("window.") + format);
            fs::path offscreen = dir.path / (std::string("offscreen.") + format);
            std::vector<std::string> args = {"--snapshot", in_window.string()};
            args.insert(args.end(), c.args.begin(), c.args.end());
            ASSERT_TRUE(saved(launch{.args = args}, in_window));
            args[1] = offscreen.string();
            if (c.headless)
                args.insert(args.begin(), "--headless");
            std::vector<std::string> env;
#ifdef __SANITIZE_ADDRESS__
            // LeakSanitizer's own thread crashes (signal 11, in the tracer
            // that stops the threads for the leak check) as these runs end,
            // started from here without a display: it does not when the
            // same command runs from a shell, nor for the same pen drawn
            // offscreen beside a display (pictures_test.cpp's --headless
            // runs, which keep the leak check).  These go without it.
            if (c.wide_pen)
                env.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
            ASSERT_TRUE(saved(c.headless ? launch{.args = args, .env = env} : without_display(args, env), offscreen));
            if (std::string(format) == "png") {
                png_picture a = read_png(in_window.string()), b = read_png(offscreen.string());
                ASSERT_TRUE(a.read && b.read);
                EXPECT_GT(find_lit(a.rgb()).n, 100) << "no curve in the window's picture";
                EXPECT_TRUE(same_picture(b.rgb(), a.rgb()));
            } else {
                EXPECT_EQ(read_file(offscreen), read_file(in_window)) << "the SVGs differ";
            }
            fs::remove(in_window);
            fs::remove(offscreen);
        }
    }
}

// A display variable set but empty names no display: the snapshot is drawn
// offscreen, as without the variable, rather than refused for a display
// that cannot be opened.
TEST(e2e_offscreen, an_empty_display_variable_is_no_display)
{
    temp_dir dir;
    const fs::path shot = dir.path / "shot.png";
    struct {
        const char* label;
        std::vector<std::string> env;
    } const cases[] = {
        {"DISPLAY empty", {"DISPLAY=", "WAYLAND_DISPLAY"}},
        {"WAYLAND_DISPLAY empty", {"DISPLAY", "WAYLAND_DISPLAY="}},
        {"both empty", {"DISPLAY=", "WAYLAND_DISPLAY="}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(saved(launch{.args = {"--snapshot", shot.string()}, .env = c.env}, shot));
        EXPECT_TRUE(read_png(shot.string()).read);
        fs::remove(shot);
    }
}

// A driver without the upper-left clip origin (neither OpenGL 4.5 nor
// GL_ARB_clip_control) draws into the framebuffer object the usual way:
// the picture is the right way up and differs from the window's only in
// the few points that fall on the edge between two rows.  The frame of
// the bytes 1 1 1 shows both: upside down, 7000 of its pixels would
// differ; drawn the usual way, one does.
TEST(e2e_offscreen, without_the_clip_origin_the_picture_is_still_the_right_way_up)
{
    temp_dir dir;
    std::string ones = dir.file("ones", "\x01\x01\x01");
    fs::path in_window = dir.path / "window.png", offscreen = dir.path / "offscreen.png";
    ASSERT_TRUE(saved(launch{.args = {"--snapshot", in_window.string(), "--at", "1", ones}}, in_window));
    ASSERT_TRUE(saved(without_display({"--snapshot", offscreen.string(), "--at", "1", ones},
                                      {"MESA_GL_VERSION_OVERRIDE=4.3", "MESA_EXTENSION_OVERRIDE=-GL_ARB_clip_control"}),
                      offscreen));
    png_picture a = read_png(in_window.string()), b = read_png(offscreen.string());
    ASSERT_TRUE(a.read && b.read);
    ASSERT_EQ(b.width, a.width);
    ASSERT_EQ(b.height, a.height);
    int lit = find_lit(a.rgb()).n;
    ASSERT_GT(lit, 1000);
    // One point in a hundred on an edge would be far more than any frame
    // has shown.
    EXPECT_LE(differing_pixels(a.rgb(), b.rgb()), lit / 100);
}

// --size sets the picture's size in both surfaces, and the curve scales
// with it: the circle of three zero bytes spans the middle half of each
// side, whatever their ratio.  The offscreen picture is the window's, and
// --info gives the framebuffer's size in either.  Offscreen, a picture
// may be larger than the display the tests run on.
TEST(e2e_offscreen, size_sets_the_picture_in_a_window_and_offscreen)
{
    temp_dir dir;
    std::string zeros = dir.file("zeros", std::string(3, '\0'));
    struct {
        int width, height;
        bool in_a_window_too;
    } const cases[] = {
        {300, 200, true},
        {640, 360, true},
        {16, 16, true},
        {2000, 1600, false},
    };
    for (const auto& c : cases) {
        std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(size);
        std::string info_line = "framebuffer size = " + std::to_string(c.width) + " x " + std::to_string(c.height) + "\n";
        std::vector<png_picture> pictures;
        for (bool offscreen : {true, false}) {
            if (!offscreen && !c.in_a_window_too)
                continue;
            SCOPED_TRACE(offscreen ? "offscreen" : "in a window");
            fs::path shot = dir.path / (offscreen ? "offscreen.png" : "window.png");
            std::vector<std::string> args = {"--info", "--size", size, "--snapshot", shot.string(), "--at", "1", zeros};
            run_result res = run_to_its_end(offscreen ? without_display(args) : launch{.args = args});
            EXPECT_TRUE(expect_exit(res, 0, res.out, ""));
            EXPECT_NE(res.out.find(info_line), std::string::npos) << res.out;
            png_picture pic = read_png(shot.string());
            ASSERT_TRUE(pic.read) << shot;
            EXPECT_EQ(pic.width, c.width);
            EXPECT_EQ(pic.height, c.height);
            // A 16 x 16 circle has too few pixels to measure.
            if (c.width > 16) {
                EXPECT_TRUE(shows_centred_circle(pic.rgb(), c.width, c.height));
            }
            pictures.push_back(pic);
        }
        if (pictures.size() == 2) {
            EXPECT_TRUE(same_picture(pictures[0].rgb(), pictures[1].rgb()));
        }
    }
}

// Sizes the driver or the window system cannot have are refused in one
// line naming the limit (llvmpipe's viewport and renderbuffers reach
// 16384), before a frame is drawn.
TEST(e2e_offscreen, sizes_beyond_the_limits_are_refused)
{
    temp_dir dir;
    std::string shot = (dir.path / "shot.png").string();
    struct {
        const char* size;
        bool offscreen;
        std::string err;
    } const cases[] = {
        {"16385x16", true,
         "gyrel: cannot draw offscreen at 16385 x 16: the driver's largest viewport is 16384 x 16384 "
         "(GL_MAX_VIEWPORT_DIMS)\n"},
        {"16x65536", true,
         "gyrel: cannot draw offscreen at 16 x 65536: the driver's largest viewport is 16384 x 16384 "
         "(GL_MAX_VIEWPORT_DIMS)\n"},
        {"16385x16", false,
         "gyrel: cannot draw in a 16385 x 16 window: the driver's largest viewport is 16384 x 16384 "
         "(GL_MAX_VIEWPORT_DIMS)\n"},
        // X11 carries a window's sides in 16 bits
        {"65536x16", false, "gyrel: cannot open a 65536 x 16 window: its sides can be at most 65535 screen units\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.size) + (c.offscreen ? " offscreen" : " in a window"));
        std::vector<std::string> args = {"--size", c.size, "--snapshot", shot};
        run_result res = run_to_its_end(c.offscreen ? without_display(args) : launch{.args = args});
        EXPECT_TRUE(expect_exit(res, 1, "", c.err));
        EXPECT_TRUE(fs::is_empty(dir.path)) << "a file was left";
    }
}

// What drawing offscreen cannot have is said in one line that names it,
// with status 1, and nothing is written under the snapshot's name.  Mesa
// may warn before (a driver it cannot load): the program's own line is the
// last, and the only one.  A snapshot that takes a window where there is
// none says what would draw it.
TEST(e2e_offscreen, what_is_missing_is_named_and_no_file_is_left)
{
    temp_dir dir;
    fs::path shot = dir.path / "shot.png";
    // llvmpipe runs one thread a core, each with its own allocator arenas:
    // without them the program's address space is a few hundred MiB, the
    // same on every machine, and a limit can leave room for everything but
    // a picture of 16384 x 16384 (1 GiB to draw into, 1.75 GiB more to read
    // it back).
    const std::vector<std::string> one_thread = {"LP_NUM_THREADS=0"};
    const std::string most_side = "16384x16384";
    struct {
        const char* label;
        std::vector<std::string> env;
        std::vector<std::string> args = {};
        std::string err;
        std::string address_space = {};  // prlimit's --as, in bytes
    } const cases[] = {
        {.label = "no EGL vendor library (as with another vendor's libEGL alone)",
         .env = {"__EGL_VENDOR_LIBRARY_FILENAMES=" + (dir.path / "none.json").string()},
         .err = "gyrel: cannot draw offscreen: no EGL implementation was found (Mesa's is the package libegl-mesa0)\n"},
        {.label = "no Mesa driver to load", .env = {"LIBGL_DRIVERS_PATH=" + (dir.path / "no drivers").string()},
         .err = "gyrel: cannot draw offscreen: EGL's surfaceless platform cannot be initialised: EGL_NOT_INITIALIZED\n"},
        {.label = "a driver that offers 4.2 but not 4.3", .env = {"MESA_GL_VERSION_OVERRIDE=4.2"},
         .err = "gyrel: cannot draw offscreen: failed to create an OpenGL 4.3 core context: EGL_BAD_MATCH\n"},
        {.label = "a driver that offers only 3.3", .env = {"MESA_GL_VERSION_OVERRIDE=3.3"},
         .err = "gyrel: cannot draw offscreen: failed to create an OpenGL 4.3 core context: EGL_BAD_MATCH\n"},
        // a display is named, so a window is opened, and cannot be
        {.label = "a display that does not answer", .env = {"DISPLAY=:64999"},
         .err = "gyrel: failed to initialise GLFW: X11: Failed to open display :64999"
                " (--headless draws offscreen without a display)\n"},
        {.label = "full screen, which needs a display", .env = {}, .args = {"--fullscreen"},
         .err = "gyrel: failed to initialise GLFW: X11: The DISPLAY environment variable is missing"
                " (--fullscreen needs a display)\n"},
#ifndef __SANITIZE_ADDRESS__
        // AddressSanitizer reserves terabytes of address space for its
        // shadow: under a limit on it the program cannot start at all.
        {.label = "no memory for the framebuffer", .env = one_thread, .args = {"--size", most_side},
         .err = "gyrel: cannot draw offscreen at 16384 x 16384: the framebuffer cannot be completed: "
                "no memory for its 1024 MiB\n",
         .address_space = std::to_string(700ull << 20)},
        {.label = "no memory to read the frame back", .env = one_thread, .args = {"--size", most_side},
         .err = "gyrel: out of memory\n", .address_space = std::to_string(1800ull << 20)},
        // The frame read back, and no memory for the picture writer's
        // thread (which once ended the run with an uncaught exception and
        // a core dump) nor for the picture.
        {.label = "no memory for the picture's writer", .env = one_thread, .args = {"--size", most_side},
         .err = "gyrel: out of memory\n", .address_space = std::to_string(2400ull << 20)},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--snapshot", shot.string()});
        launch l = without_display(args, c.env);
        if (!c.address_space.empty()) {
            l.args.insert(l.args.begin(), {"--as=" + c.address_space, gyrel_binary()});
            l.binary = "/usr/bin/prlimit";
        }
        run_result res = run_to_its_end(l);
        EXPECT_TRUE(res.exited && res.status == 1) << "status " << res.status << " signal " << res.signal;
        EXPECT_FALSE(res.core_dumped);
        EXPECT_EQ(res.out, "");
        EXPECT_TRUE(res.err.size() >= c.err.size() && res.err.compare(res.err.size() - c.err.size(), c.err.size(), c.err) == 0)
            << "standard error:\n" << res.err;
        EXPECT_EQ(res.err.find("gyrel: "), res.err.size() - c.err.size()) << "more than one line of the program's:\n"
                                                                          << res.err;
        EXPECT_TRUE(fs::is_empty(dir.path)) << "a file was left";
    }
}

// The traced build's GL calls, one a line.
std::vector<std::string> read_trace(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// From the first viewport on, a snapshot offscreen makes the GL calls of
// the same snapshot in a window, in the same order: the start-up, every
// call of its frames (the clear, the compute pass, 46080 point draws), the
// read-back and the shutdown.  Only what comes before differs: EGL's
// context and its framebuffer object in place of GLFW's window.
TEST(e2e_offscreen, frames_make_the_calls_they_make_in_a_window)
{
    temp_dir dir;
    std::string data = dir.file("data", "\x12\x34\x56");
    std::string shot = (dir.path / "shot.png").string();
    std::vector<std::string> traces[2];
    for (bool offscreen : {false, true}) {
        SCOPED_TRACE(offscreen ? "offscreen" : "in a window");
        temp_file trace;
        std::vector<std::string> args = {"--snapshot", shot, "--at", "1", data};
        launch l = offscreen ? without_display(args) : launch{.args = args};
        l.env.push_back("GYREL_GL_TRACE=" + trace.path);
        l.binary = GYREL_TRACED;
        EXPECT_TRUE(expect_exit(run_to_its_end(l), 0, "", ""));
        std::vector<std::string> calls = read_trace(trace.path);
        auto viewport = std::find(calls.begin(), calls.end(), "glViewport 0 0 600 600");
        ASSERT_NE(viewport, calls.end()) << "no viewport of 600 x 600";
        // two frames: the first, then the kept one with its read-back
        ASSERT_EQ(std::count(viewport, calls.end(), "glDispatchCompute 128 1 1"), 2);
        ASSERT_EQ(std::count(viewport, calls.end(), "glReadPixels 0 0 600 600 0x1908 0x1401"), 1);
        traces[offscreen].assign(viewport, calls.end());
        if (offscreen) {
            EXPECT_NE(std::find(calls.begin(), viewport, "glBindFramebuffer"), viewport)
                << "drawn offscreen without a framebuffer object";
        }
    }
    ASSERT_EQ(traces[1].size(), traces[0].size());
    auto differ = std::mismatch(traces[1].begin(), traces[1].end(), traces[0].begin());
    EXPECT_EQ(differ.first, traces[1].end()) << "call " << (differ.first - traces[1].begin()) << " offscreen is "
                                             << *differ.first << ", in a window " << *differ.second;
}

}  // namespace
