// SPDX-License-Identifier: MIT
// What the program writes on standard output when asked: the renderer's
// description (--info) and the frame rate (--fps), each line as it comes;
// and a standard output that cannot be written, which is a failure, as in
// GNU programs.
#include "e2e_common.h"
#include "gl_context.h"
#include "recording.h"
#include "temp_files.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace {

// The program run by a shell that first points its standard output
// elsewhere (redirection is the shell's: ">/dev/full", ">&-").
launch with_stdout(const std::string& redirection, const std::vector<std::string>& args)
{
    std::string command = "exec \"$0\"";
    for (std::size_t i = 0; i < args.size(); ++i)
        command += " \"$" + std::to_string(i + 1) + "\"";
    launch l{.args = {"-c", command + " " + redirection, gyrel_binary()}, .binary = "/bin/sh"};
    l.args.insert(l.args.end(), args.begin(), args.end());
    return l;
}

// A failed write to standard output ends the program with one line and
// status 1, whether the output was asked for (--help, --version) or came
// from a run (--info before a snapshot); an unwritable standard output
// that nothing is written to is no failure.
TEST(e2e_output, a_standard_output_that_cannot_be_written_is_a_failure)
{
    temp_dir dir;
    const std::string shot = (dir.path / "shot.png").string();
    struct {
        const char* label;
        launch run;
        int status;
        std::string err;
    } const cases[] = {
        {"--help to a full disk", with_stdout(">/dev/full", {"--help"}), 1,
         "gyrel: write error: No space left on device\n"},
        {"--version with standard output closed", with_stdout(">&-", {"--version"}), 1,
         "gyrel: write error: Bad file descriptor\n"},
        {"--info to a full disk", with_stdout(">/dev/full", {"--info", "--snapshot", shot}), 1,
         "gyrel: write error: No space left on device\n"},
        {"a snapshot, writing nothing, with standard output closed", with_stdout(">&-", {"--snapshot", shot}), 0,
         ""},
        // no SIGPIPE: the run goes on and says so as it ends; the shell
        // tells the program's status after its message
        {"--info to a pipe whose reader has gone",
         launch{.args = {"-c", "{ \"$0\" --info --snapshot \"$1\"; echo \"status $?\" >&2; } | true", gyrel_binary(), shot},
                .binary = "/bin/sh"},
         0, "gyrel: write error: Broken pipe\nstatus 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(expect_exit(run_to_its_end(c.run), c.status, "", c.err));
    }
}

// The driver's settings the program chooses, none of them in the
// environment it is started with.
const std::vector<std::string> no_driver_settings = {"MESA_NO_ERROR", "LP_NUM_THREADS"};
// What --info says of them in a window, which takes both.
const std::string window_settings = "driver settings = MESA_NO_ERROR=1 (gyrel's), LP_NUM_THREADS=0 (gyrel's)\n";

// The context's own description, as this test's context of the same
// driver gives it, the driver's settings in a window, and the
// framebuffer's size, width first.
std::string info_lines(int width, int height)
{
    shared_window();
    std::string expected;
    for (auto [name, id] : {std::pair{"GL_RENDERER", GL_RENDERER}, std::pair{"GL_VERSION", GL_VERSION},
                            std::pair{"GL_VENDOR", GL_VENDOR},
                            std::pair{"GL_SHADING_LANGUAGE_VERSION", GL_SHADING_LANGUAGE_VERSION}})
        expected += std::string(name) + " = " + reinterpret_cast<const char*>(glGetString(id)) + "\n";
    return expected + window_settings + "framebuffer size = " + std::to_string(width) + " x " + std::to_string(height) + "\n";
}

// --info: the renderer and the framebuffer, before the first frame; with
// a snapshot, once it is saved, its recipe.
TEST(e2e_output, info_describes_the_renderer_and_the_framebuffer)
{
    temp_dir dir;
    EXPECT_TRUE(expect_exit(run_to_its_end(launch{.args = {"--info", "--snapshot", (dir.path / "shot.png").string()},
                                                  .env = no_driver_settings}),
                            0,
                            info_lines(600, 600)
                                + "recipe = the starting shape; made again by: gyrel --snapshot=again.png\n",
                            ""));
}

// Full screen, the framebuffer is the screen's, which is not square here:
// its width comes first.  Standard output a pipe, the lines reach the
// reader at once, while the run goes on, not when it ends.
TEST(e2e_output, info_reaches_a_pipe_at_once_with_the_width_first)
{
    Display* dpy = open_display();
    int screen_w = 0, screen_h = 0;
    screen_size(dpy, &screen_w, &screen_h);
    close_display(dpy);
    ASSERT_NE(screen_w, screen_h) << "the display is square: width and height cannot be told apart";
    const std::string expected = info_lines(screen_w, screen_h);

    int p[2] = {-1, -1};
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    launch l{.args = {"--info", "--fullscreen"}, .env = no_driver_settings, .stdout_fd = p[1]};
#ifdef __SANITIZE_ADDRESS__
    // As in keys_test.cpp: a window created full screen leaves a TLS block
    // GCC 12's LeakSanitizer cannot read at exit.
    l.env.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
    running_gyrel r;
    bool started = start_with_window(r, l);
    close(p[1]);
    ASSERT_TRUE(started);
    fcntl(p[0], F_SETFL, O_NONBLOCK);
    std::string read_so_far;
    bool all_read = wait_until(
        [&] {
            char buf[4096];
            for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;)
                read_so_far.append(buf, std::size_t(n));
            return read_so_far.size() >= expected.size() || !gyrel_running(r.proc);
        },
        window_timeout_s);
    close(p[0]);
    EXPECT_TRUE(all_read);
    EXPECT_TRUE(gyrel_running(r.proc)) << "the run ended before its lines were read";
    EXPECT_EQ(read_so_far, expected);
    EXPECT_TRUE(expect_exit(close_gyrel(r), 0, "", ""));
}

// The threads of the process whose name is llvmpipe's rasteriser's.
int rasteriser_threads(pid_t pid)
{
    int n = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
        n += read_file(task.path() / "comm").rfind("llvmpipe-", 0) == 0;
    return n;
}

// The driver's settings are in the environment before the driver loads:
// llvmpipe draws on the calling thread in a window, and with its threads
// offscreen; a value the user gave is the driver's, whatever the program
// would choose.  --info names each setting in force and whose it is.
TEST(e2e_output, the_driver_takes_the_settings_info_names)
{
    temp_dir dir;
    const std::string clip = (dir.path / "clip.apng").string();
    const std::vector<std::string> offscreen = {"--headless", "--record", clip, "--duration", "600"};
    struct {
        const char* label;
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string settings;
        int threads;  // llvmpipe's rasterisers; -1: one or more
    } const cases[] = {
        {"a window", {}, {}, window_settings, 0},
        {"a window, the user's thread count", {}, {"LP_NUM_THREADS=2"},
         "driver settings = MESA_NO_ERROR=1 (gyrel's), LP_NUM_THREADS=2 (the environment's)\n", 2},
        {"a window, the user's error checking, even empty", {}, {"MESA_NO_ERROR="},
         "driver settings = MESA_NO_ERROR= (the environment's), LP_NUM_THREADS=0 (gyrel's)\n", 0},
        {"offscreen, the driver's threads", offscreen, {}, "driver settings = MESA_NO_ERROR=1 (gyrel's)\n", -1},
        {"offscreen, the user's thread count", offscreen, {"LP_NUM_THREADS=3"},
         "driver settings = MESA_NO_ERROR=1 (gyrel's), LP_NUM_THREADS=3 (the environment's)\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        launch l{.args = c.args, .env = no_driver_settings};
        l.args.push_back("--info");
        l.env.insert(l.env.end(), c.env.begin(), c.env.end());
        gyrel_process p = start_gyrel(l);
        // The settings' line comes once the context is made, and so once
        // the driver has started the threads it starts.
        bool said = wait_until(
            [&] { return read_file(p.out_path).find("driver settings = ") != std::string::npos || !gyrel_running(p); },
            window_timeout_s);
        int threads = rasteriser_threads(p.pid);
        run_result res = kill_gyrel(p);
        ASSERT_TRUE(said);
        std::istringstream lines(res.out);
        std::string line, settings;
        while (std::getline(lines, line))
            if (line.rfind("driver settings = ", 0) == 0)
                settings = line + "\n";
        EXPECT_EQ(settings, c.settings);
        if (c.threads < 0)
            EXPECT_GE(threads, 1);
        else
            EXPECT_EQ(threads, c.threads);
    }
}

// --fps: glxgears' line, every 5 seconds of frames, its rate the count
// over the seconds it gives.  Two successive lines come about 5 seconds
// apart, each counting the frames of its own period (the recorder counts
// the frames made by the time each line arrives).
TEST(e2e_output, fps_prints_the_frame_rate_every_five_seconds)
{
    temp_file record;
    running_gyrel r;
    ASSERT_TRUE(start_with_window(r, launch{.args = {"--fps"}, .env = recorder_env(GYREL_RECORDER, record.path)}));
    struct arrival {
        double at_s;             // since the window showed
        std::size_t frames_made;  // by then
    };
    std::vector<arrival> arrivals;
    const auto shown = std::chrono::steady_clock::now();
    // The second line comes after 10 s of frames; 30 s allows a loaded machine.
    wait_until(
        [&] {
            std::string out = read_file(r.proc.out_path);
            std::size_t lines = std::size_t(std::count(out.begin(), out.end(), '\n'));
            if (lines > arrivals.size()) {
                double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - shown).count();
                arrivals.resize(lines, arrival{at, count_dispatches(record.path)});
            }
            return arrivals.size() >= 2;
        },
        30, 0.01);
    run_result res = close_gyrel(r);
    struct report {
        int frames = 0;
        double seconds = 0, fps = 0;
    };
    std::vector<report> reports;
    std::string well_formed;
    std::istringstream lines(res.out);
    for (std::string text; std::getline(lines, text);) {
        // glxgears' line, "%d frames in %3.1f seconds = %6.3f FPS": its
        // numbers read back and printed again in that form give it whole.
        report rep;
        char again[128] = "";
        if (std::sscanf(text.c_str(), "%d frames in %lf seconds = %lf FPS", &rep.frames, &rep.seconds, &rep.fps) == 3)
            std::snprintf(again, sizeof again, "%d frames in %3.1f seconds = %6.3f FPS", rep.frames, rep.seconds,
                          rep.fps);
        if (text != again)
            break;
        well_formed += text + "\n";
        reports.push_back(rep);
    }
    // Every line is one of glxgears', whole.
    EXPECT_TRUE(expect_exit(res, 0, well_formed, ""));
    ASSERT_GE(reports.size(), 2u) << "fewer than two frame-rate lines in 30 s:\n" << res.out;
    ASSERT_GE(arrivals.size(), 2u);
    for (const report& rep : reports) {
        // At least 5 seconds, to the frame after them.
        EXPECT_GE(rep.seconds, 5.0);
        EXPECT_LT(rep.seconds, 10.0);
        EXPECT_GE(rep.frames, 1);
        // seconds is printed to a tenth: the rate agrees to that rounding
        EXPECT_NEAR(rep.fps, rep.frames / rep.seconds, rep.frames / rep.seconds * 0.05 / 5.0 + 0.001);
    }
    // The frames of each period: those made by its line's arrival, less
    // those of the period before.  A frame or two may be made between a
    // line and its reading; more on a machine that delays this test.
    auto frames_of = [&](std::size_t k) {
        return double(arrivals[k].frames_made) - (k == 0 ? 0.0 : double(arrivals[k - 1].frames_made));
    };
    for (std::size_t k = 0; k < 2; ++k) {
        double made = frames_of(k);
        EXPECT_NEAR(reports[k].frames, made, 3 + made / 20) << "line " << k + 1;
    }
    // The second period is the time between the two lines, as the test saw
    // them arrive.
    EXPECT_NEAR(arrivals[1].at_s - arrivals[0].at_s, reports[1].seconds, 1.0);
}

}  // namespace
