// SPDX-License-Identifier: MIT
// The GL calls a run makes, in order, as the traced build of the program
// writes them (tools/gl_tracer.cpp): a run without options makes exactly
// the calls of the start-up, the frames and the shutdown, in both modes;
// each extra an option or key asks for adds its own calls, where it
// belongs, and nothing else.  The expected calls are written out here from
// the program's documented order, not taken from its code.
#include "e2e_common.h"
#include "sway.h"
#include "temp_files.h"
#include "x_server.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>
#include <sys/stat.h>

#ifndef GYREL_TRACED
#error "GYREL_TRACED must name the traced build of the program"
#endif

namespace {

using calls = std::vector<std::string>;

// Window, vertex-array object, the drawing program (vertex, fragment), the
// compute program, the storage buffer of 46080 16-byte records at binding 2.
const calls start_up = {
    "glViewport 0 0 600 600",
    "glGenVertexArrays", "glBindVertexArray", "glBindVertexArray",
    "glCreateShader 0x8B31", "glShaderSource", "glCompileShader", "glGetShaderiv",
    "glCreateShader 0x8B30", "glShaderSource", "glCompileShader", "glGetShaderiv",
    "glCreateProgram", "glAttachShader", "glAttachShader", "glLinkProgram", "glGetProgramiv",
    "glDeleteShader", "glDeleteShader",
    "glCreateShader 0x91B9", "glShaderSource", "glCompileShader", "glGetShaderiv",
    "glCreateProgram", "glAttachShader", "glLinkProgram", "glGetProgramiv", "glDeleteShader",
    "glGenBuffers", "glBindBuffer", "glBufferData 0x90D2 737280 0x88E8", "glBindBufferBase 0x90D2 2", "glBindBuffer",
};

// The clear (to the dark grey, unless --background names another colour),
// the compute pass (seven uniforms looked up by name, 128 groups, every
// barrier bit, the buffer mapped for reading), and the draw pass, one point
// a draw call.
const char* const plain_clear = "glClearColor 0.1 0.1 0.1 1";

// With a pen wider than a pixel (--pen, or a picture larger than 600 x
// 600) the draw pass is the pen's program's: it sets the pen's two
// uniforms, then draws each point as a strip of four vertices from the
// point before it.
calls one_frame(const char* clear = plain_clear, bool pen = false)
{
    calls f = {clear, "glClear 0x4000", "glUseProgram"};
    for (const char* name : {"big_r", "small_r", "d", "type", "time", "rotation_multiplier", "angle_offset"}) {
        f.push_back(std::string("glGetUniformLocation ") + name);
        f.push_back(std::string(name) == "type" ? "glUniform1i" : "glUniform1f");
    }
    for (const char* c : {"glDispatchCompute 128 1 1", "glMemoryBarrier 0xFFFFFFFF", "glBindBuffer",
                          "glMapBuffer 0x90D2 0x88B8", "glUnmapBuffer", "glBindBuffer", "glUseProgram", "glUseProgram"})
        f.push_back(c);
    if (pen)
        f.insert(f.end(), {"glGetUniformLocation pen_radius", "glUniform1f", "glGetUniformLocation pixels_per_unit",
                           "glUniform2f"});
    for (int i = 0; i < 46080; ++i) {
        if (pen) {
            for (const char* c : {"glGetUniformLocation position", "glUniform2fv", "glGetUniformLocation previous",
                                  "glUniform2fv", "glBindVertexArray", "glDrawArrays 0x5 0 4", "glBindVertexArray"})
                f.push_back(c);
            continue;
        }
        for (const char* c : {"glGetUniformLocation position", "glUniform2fv", "glBindVertexArray",
                              "glDrawArrays 0x0 0 1", "glBindVertexArray"})
            f.push_back(c);
    }
    f.push_back("glUseProgram");
    return f;
}

const calls shut_down = {"glDeleteBuffers"};

// A run whose pen may be wider than a pixel (--pen, --size, --fullscreen)
// builds the pen's drawing program after the plain one.
calls with_pen_program(calls c)
{
    const calls pen_program = {
        "glCreateShader 0x8B31", "glShaderSource", "glCompileShader", "glGetShaderiv",
        "glCreateShader 0x8B30", "glShaderSource", "glCompileShader", "glGetShaderiv",
        "glCreateProgram", "glAttachShader", "glAttachShader", "glLinkProgram", "glGetProgramiv",
        "glDeleteShader", "glDeleteShader",
    };
    c.insert(std::find(c.begin(), c.end(), "glCreateShader 0x91B9"), pen_program.begin(), pen_program.end());
    return c;
}

// --info's four strings: renderer, version, vendor, shading language.
const calls info = {"glGetString 0x1F01", "glGetString 0x1F02", "glGetString 0x1F00", "glGetString 0x8B8C"};

// A kept frame comes back through a ring of three pixel buffers, each with
// a fence: its read starts after its draw pass (into a buffer made for it
// the first three times, and asked whether the driver had the memory),
// and is finished (waited for, mapped, and its rows handed on in the
// mapping) after the next frame's draw pass, before that frame's read
// starts; a buffer is unmapped only when its turn comes round again.
// After the last frame its read is finished too, every buffer still
// mapped is unmapped, and the buffers are deleted.
const calls start_read_into_new_buffer = {"glGenBuffers", "glBindBuffer", "glBufferData 0x88EB 1440000 0x88E1",
                                          "glGetError", "glReadPixels 0 0 600 600 0x1908 0x1401", "glBindBuffer",
                                          "glFenceSync"};
const calls start_read_again = {"glBindBuffer", "glUnmapBuffer", "glReadPixels 0 0 600 600 0x1908 0x1401",
                                "glBindBuffer", "glFenceSync"};
const calls finish_read = {"glClientWaitSync", "glDeleteSync", "glBindBuffer", "glMapBufferRange", "glBindBuffer"};
constexpr std::size_t ring_buffers = 3;

// The ring's buffers unmapped at the end, n of them mapped.
calls unmapped_at_the_end(std::size_t n)
{
    calls c;
    for (std::size_t i = 0; i < n; ++i)
        c.insert(c.end(), {"glBindBuffer", "glUnmapBuffer"});
    c.push_back("glBindBuffer");
    return c;
}

// The calls after kept frame j (from 1) of n.
calls after_kept_frame(std::size_t j, std::size_t n)
{
    calls c;
    if (j > 1)
        c = finish_read;
    const calls& start = j <= ring_buffers ? start_read_into_new_buffer : start_read_again;
    c.insert(c.end(), start.begin(), start.end());
    if (j == n) {
        c.insert(c.end(), finish_read.begin(), finish_read.end());
        calls unmapped = unmapped_at_the_end(std::min(n, ring_buffers));
        c.insert(c.end(), unmapped.begin(), unmapped.end());
    }
    return c;
}

// The buffers' deletion, with n of them made, before the shutdown.
calls shut_down_after_ring(std::size_t n)
{
    calls c(std::min(n, ring_buffers), "glDeleteBuffers");
    c.insert(c.end(), shut_down.begin(), shut_down.end());
    return c;
}

// A trace cut into its parts: what comes before the first frame, the calls
// that follow each frame before the next, and what follows the last.
struct traced_run {
    calls before_frames;
    std::vector<calls> after_frame;  // one a frame
    calls rest;                      // after the last frame and what followed it
    std::string error;               // where the trace stopped making sense
};

traced_run cut(const calls& trace, const calls& frame)
{
    traced_run run;
    std::size_t i = 0;
    auto starts_frame = [&](std::size_t at) { return at < trace.size() && trace[at] == frame[0]; };
    while (i < trace.size() && !starts_frame(i))
        run.before_frames.push_back(trace[i++]);
    while (starts_frame(i)) {
        if (trace.size() - i < frame.size() || !std::equal(frame.begin(), frame.end(), trace.begin() + long(i))) {
            std::size_t k = 0;
            while (i + k < trace.size() && k < frame.size() && trace[i + k] == frame[k])
                ++k;
            run.error = "frame " + std::to_string(run.after_frame.size()) + " differs at its call " + std::to_string(k)
                      + ": " + (i + k < trace.size() ? trace[i + k] : "(end of trace)") + ", expected "
                      + (k < frame.size() ? frame[k] : "(end of frame)");
            return run;
        }
        i += frame.size();
        calls after;
        while (i < trace.size() && !starts_frame(i) && trace[i] != shut_down[0])
            after.push_back(trace[i++]);
        run.after_frame.push_back(after);
    }
    run.rest.assign(trace.begin() + long(i), trace.end());
    return run;
}

calls read_trace(const std::string& path)
{
    calls lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string shown(const calls& c)
{
    std::string s;
    for (const std::string& call : c)
        s += "\n  " + call;
    return c.empty() ? "(none)" : s;
}

TEST(e2e_gl_calls, a_plain_run_makes_exactly_its_calls_and_each_extra_only_its_own)
{
    // The runs work in a scratch directory, where the S key saves its frame,
    // with the project's shaders.
    temp_dir dir;
    std::filesystem::create_directory_symlink(std::filesystem::path(source_dir()) / "shaders", dir.path / "shaders");
    std::string data = dir.file("data", "\x12\x34\x56\x78");
    std::string shot = (dir.path / "shot.png").string();
    std::string clip = (dir.path / "clip.apng").string();
    // none; one frame of a run (the S key's, through a ring of its own);
    // or every frame the run kept, which follow the first, drawn to show
    // the window, and end the run.
    enum class reads { none, kept_frames, one_frame };
    // What a case writes on standard output: nothing, --info's six lines,
    // the S key's one line (the path and the recipe), or the recording's
    // saved line.
    enum class output { none, renderer, saved_path, saved_recording, any };
    struct {
        const char* label;
        std::vector<std::string> args;
        const char* key = nullptr;  // sent once two frames are drawn
        calls before_frames = start_up;
        const char* clear = plain_clear;
        bool pen = false;  // the draw pass of a wide pen
        reads frame_read = reads::none;
        std::size_t kept = 0;  // for kept_frames
        bool ends_by_itself = false;
        output out = output::none;
        // Drawn into a 600 x 600 window of the test's own client (on an X
        // server of its own, where no other test's window covers it), and
        // ended by destroying it.
        bool host_window = false;
    } const cases[] = {
        {.label = "clock-driven, no options", .args = {}},
        {.label = "file-driven, no options", .args = {data}},
        // a line every 5 s: none, or one on a loaded machine
        {.label = "--fps makes no GL call of its own", .args = {"--fps"}, .out = output::any},
        {.label = "--max-fps paces the frames with no GL call of its own", .args = {"--max-fps", "15"}},
        {.label = "--info asks for its strings before the first frame", .args = {"--info", data},
         .before_frames = [] {
             calls c = start_up;
             c.insert(c.begin() + 1, info.begin(), info.end());
             return c;
         }(),
         .out = output::renderer},
        {.label = "--snapshot reads back the frame it saves, the last", .args = {"--snapshot", shot, data},
         .frame_read = reads::kept_frames, .kept = 1, .ends_by_itself = true},
        {.label = "--record reads back every frame it records",
         .args = {"--record", clip, "--duration", "0.5", "--rate", "10", data}, .frame_read = reads::kept_frames,
         .kept = 5, .ends_by_itself = true, .out = output::saved_recording},
        {.label = "the S key reads back one frame", .args = {data}, .key = "s", .frame_read = reads::one_frame,
         .out = output::saved_path},
        // #336699: 51, 102 and 153 of 255.
        {.label = "--colour sets the drawing program's colour once, once it is built", .args = {"--colour", "#369", data},
         .before_frames = [] {
             calls c = start_up;
             auto compute = std::find(c.begin(), c.end(), "glCreateShader 0x91B9");
             c.insert(compute, {"glGetUniformLocation point_colour", "glProgramUniform3f 0.2 0.4 0.6"});
             return c;
         }()},
        {.label = "--background clears to its colour in the frame's own call", .args = {"--background", "#f03"},
         .clear = "glClearColor 1 0 0.2 1"},
        {.label = "--background none clears to nothing", .args = {"--background", "none"},
         .clear = "glClearColor 0 0 0 0"},
        // A size asked for is first checked against the driver's limits.
        {.label = "--size of 600 x 600 draws one-pixel points, the plain pass", .args = {"--size", "600x600", data},
         .before_frames = [] {
             calls c = with_pen_program(start_up);
             c.insert(c.begin(), {"glGetIntegerv", "glGetIntegerv"});
             return c;
         }()},
        {.label = "--pen draws each point with its own pen's calls", .args = {"--pen", "3", data},
         .before_frames = with_pen_program(start_up), .pen = true},
        {.label = "a window another program made makes the window's calls", .args = {data}, .host_window = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const calls frame = one_frame(c.clear, c.pen);
        std::size_t frame_bytes = 0;
        for (const std::string& call : frame)
            frame_bytes += call.size() + 1;
        temp_file trace;
        launch l{.args = c.args, .cwd = dir.path.string(), .env = {"GYREL_GL_TRACE=" + trace.path}, .binary = GYREL_TRACED};
        run_result res;
        auto trace_holds_two_frames = [&] {
            struct stat st{};
            return stat(trace.path.c_str(), &st) == 0 && std::size_t(st.st_size) > 2 * frame_bytes;
        };
        if (c.ends_by_itself) {
            res = run_to_its_end(l);
        } else if (c.host_window) {
            own_x_server x;
            ASSERT_TRUE(start_x_server(x));
            Display* dpy = open_display(x.name);
            Window w = make_window(dpy, 600, 600);
            l.args.insert(l.args.begin(), {"--window-id", std::to_string(w)});
            l.env.push_back("DISPLAY=" + x.name);
            gyrel_process p = start_gyrel(l);
            wait_while_running(p, trace_holds_two_frames, window_timeout_s);
            destroy_window(dpy, w);
            res = wait_gyrel(p, close_timeout_s);
            close_display(dpy);
        } else {
            running_gyrel r;
            ASSERT_TRUE(start_with_window(r, l));
            // Two frames' worth of calls written (the trace is written in
            // blocks of a megabyte, well under a frame's).
            wait_while_running(r.proc, trace_holds_two_frames, window_timeout_s);
            if (c.key) {
                ASSERT_TRUE(send_key(r.dpy, r.window, c.key));
                EXPECT_TRUE(wait_for_new_frames(r, 3));
            }
            res = close_gyrel(r);
        }
        EXPECT_TRUE(expect_exit(res, 0, c.out == output::none ? "" : res.out, ""));
        std::size_t out_lines = std::size_t(std::count(res.out.begin(), res.out.end(), '\n'));
        if (c.out == output::renderer) {
            EXPECT_EQ(res.out.rfind("GL_RENDERER = ", 0), 0u) << res.out;
            EXPECT_EQ(out_lines, 6u) << res.out;
        } else if (c.out == output::saved_recording) {
            EXPECT_EQ(res.out, "saved \"" + clip + "\": 5 frames, 0.5 s at 10 fps\n");
        } else if (c.out == output::saved_path) {
            EXPECT_EQ(res.out.rfind((std::filesystem::canonical(dir.path) / "gyrel-").string(), 0), 0u) << res.out;
            EXPECT_EQ(out_lines, 1u) << res.out;
        }
        traced_run run = cut(read_trace(trace.path), frame);
        ASSERT_EQ(run.error, "");
        EXPECT_EQ(run.before_frames, c.before_frames) << shown(run.before_frames);
        ASSERT_GE(run.after_frame.size(), 1u);
        if (c.frame_read == reads::none) {
            EXPECT_EQ(run.rest, shut_down) << shown(run.rest);
            for (std::size_t k = 0; k < run.after_frame.size(); ++k)
                EXPECT_EQ(run.after_frame[k], calls{}) << "after frame " << k << ":" << shown(run.after_frame[k]);
        } else if (c.frame_read == reads::kept_frames) {
            EXPECT_EQ(run.rest, shut_down_after_ring(c.kept)) << shown(run.rest);
            ASSERT_EQ(run.after_frame.size(), c.kept + 1);
            EXPECT_EQ(run.after_frame.front(), calls{}) << "the frame that shows the window is not kept";
            for (std::size_t j = 1; j <= c.kept; ++j)
                EXPECT_EQ(run.after_frame[j], after_kept_frame(j, c.kept)) << "after kept frame " << j << ":"
                                                                           << shown(run.after_frame[j]);
        } else {
            // The read starts after the frame it saves, and is finished
            // after the next; the buffer is unmapped once the loop ends.
            EXPECT_EQ(run.rest, shut_down_after_ring(1)) << shown(run.rest);
            std::size_t at = 0;
            while (at < run.after_frame.size() && run.after_frame[at].empty())
                ++at;
            ASSERT_LT(at + 1, run.after_frame.size()) << "a frame read back, and one after it";
            EXPECT_EQ(run.after_frame[at], start_read_into_new_buffer) << shown(run.after_frame[at]);
            calls after;
            for (std::size_t k = at + 1; k < run.after_frame.size(); ++k)
                after.insert(after.end(), run.after_frame[k].begin(), run.after_frame[k].end());
            calls expected = finish_read;
            calls unmapped = unmapped_at_the_end(1);
            expected.insert(expected.end(), unmapped.begin(), unmapped.end());
            EXPECT_EQ(after, expected) << shown(after);
            const calls& next = run.after_frame[at + 1];
            EXPECT_TRUE(next.size() >= finish_read.size() && std::equal(finish_read.begin(), finish_read.end(), next.begin()))
                << "not finished after the next frame:" << shown(next);
        }
    }
}

// The benchmark's frames are the plain frame's calls and its timer
// queries: a query (GL_TIME_ELAPSED, 0x88BF) begins before each frame's
// clear and ends after its draw pass, from the frame after the one that
// shows the window; each of the ring's four objects is read
// (GL_QUERY_RESULT, 0x8866) only when it comes round again, four frames
// later, and the last four once the last frame is drawn.  The renderer's
// strings are asked for once, after the first frame it keeps.
TEST(e2e_gl_calls, the_benchmark_adds_only_its_timer_queries_and_the_renderers_strings)
{
    temp_dir dir;
    std::filesystem::create_directory_symlink(std::filesystem::path(source_dir()) / "shaders", dir.path / "shaders");
    temp_file trace;
    constexpr std::size_t counted = 6, warm_up = 5, ring = 4;
    launch l{.args = {"--benchmark", "--frames", std::to_string(counted)}, .cwd = dir.path.string(),
             .env = {"GYREL_GL_TRACE=" + trace.path}, .binary = GYREL_TRACED};
    run_result res = run_to_its_end(l);
    EXPECT_TRUE(expect_exit(res, 0, res.out, ""));
    EXPECT_NE(res.out.find("\ngyrel score: "), std::string::npos) << res.out;

    traced_run run = cut(read_trace(trace.path), one_frame());
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.before_frames, start_up) << shown(run.before_frames);
    EXPECT_EQ(run.rest, shut_down) << shown(run.rest);
    // The frame that shows the window, then every frame the benchmark keeps.
    ASSERT_EQ(run.after_frame.size(), warm_up + counted);

    // The query object each kept frame began, by its number in the trace.
    std::vector<std::string> begun;
    auto object_of = [](const std::string& call) { return call.substr(call.rfind(' ') + 1); };
    for (std::size_t k = 0; k < run.after_frame.size(); ++k) {
        SCOPED_TRACE("after frame " + std::to_string(k));
        calls after = run.after_frame[k];
        calls expected;
        if (k == 0)
            expected = {"glGetQueryiv 0x88BF 0x8864", "glGenQueries 4"};
        else
            expected = {"glEndQuery 0x88BF"};
        if (k == 1)
            expected.insert(expected.end(), {"glGetString 0x1F01", "glGetString 0x1F02"});
        bool last = k + 1 == run.after_frame.size();
        // The frame that began ring frames before the next is read now.
        std::size_t next = k;  // the kept frame that begins next, counted from 0
        if (!last && next >= ring)
            expected.push_back("glGetQueryObjectui64v " + begun[next - ring] + " 0x8866");
        if (last) {
            for (std::size_t j = next - ring; j < next; ++j)
                expected.push_back("glGetQueryObjectui64v " + begun[j] + " 0x8866");
            expected.push_back("glDeleteQueries 4");
        } else {
            ASSERT_FALSE(after.empty());
            ASSERT_EQ(after.back().rfind("glBeginQuery 0x88BF ", 0), 0u) << shown(after);
            begun.push_back(object_of(after.back()));
            expected.push_back(after.back());
        }
        EXPECT_EQ(after, expected) << shown(after);
    }
    // Four objects, each used every fourth frame.
    ASSERT_GE(begun.size(), ring);
    EXPECT_EQ(std::set<std::string>(begun.begin(), begun.begin() + ring).size(), ring) << "four objects";
    for (std::size_t j = ring; j < begun.size(); ++j) {
        EXPECT_EQ(begun[j], begun[j - ring]) << "kept frame " << j;
    }
}

// A wallpaper on two outputs of different sizes: each output's frame makes
// the plain frame's calls, and the one context's viewport follows the
// output drawn, set before a frame whose output differs in size from the
// last one's.  The start-up is the plain one without the window's first
// viewport, which the wallpaper sets before its first frame; the run ends
// on SIGTERM with the plain shutdown.
TEST(e2e_gl_calls, a_wallpaper_makes_the_plain_frames_calls_on_each_output)
{
    sway_run sway;
    ASSERT_TRUE(start_sway(sway, {{640, 480, 1}, {800, 600, 1}}));
    const calls frame = one_frame();
    std::size_t frame_bytes = 0;
    for (const std::string& call : frame)
        frame_bytes += call.size() + 1;
    // Written by sway's user, into a file of its own.
    temp_file trace;
    ASSERT_TRUE(sway.uid == 0 || chown(trace.path.c_str(), sway.uid, sway.uid) == 0);
    gyrel_process p = start_gyrel(on_sway(sway, launch{.args = {"--wallpaper"}, .env = {"GYREL_GL_TRACE=" + trace.path},
                                                       .binary = GYREL_TRACED}));
    // A few frames on each output: the trace is written in blocks of a
    // megabyte, well under a frame's calls.
    wait_until(
        [&] {
            struct stat st{};
            return !gyrel_running(p) || (stat(trace.path.c_str(), &st) == 0 && std::size_t(st.st_size) > 8 * frame_bytes);
        },
        window_timeout_s);
    signal_gyrel(p, SIGTERM);
    ASSERT_TRUE(expect_exit(wait_gyrel(p, close_timeout_s), 0, "", ""));

    const std::set<std::string> viewports = {"glViewport 0 0 640 480", "glViewport 0 0 800 600"};
    traced_run run = cut(read_trace(trace.path), frame);
    ASSERT_EQ(run.error, "");
    calls start = start_up;
    start.erase(start.begin());
    ASSERT_EQ(run.before_frames.size(), start.size() + 1) << shown(run.before_frames);
    EXPECT_EQ(calls(run.before_frames.begin(), run.before_frames.end() - 1), start) << shown(run.before_frames);
    EXPECT_EQ(viewports.count(run.before_frames.back()), 1u) << "before the first frame: " << run.before_frames.back();
    EXPECT_EQ(run.rest, shut_down) << shown(run.rest);
    std::set<std::string> seen = {run.before_frames.back()};
    for (std::size_t k = 0; k < run.after_frame.size(); ++k) {
        const calls& after = run.after_frame[k];
        if (after.size() == 1 && viewports.count(after[0]))
            seen.insert(after[0]);
        else
            EXPECT_EQ(after, calls{}) << "after frame " << k << ":" << shown(after);
    }
    EXPECT_EQ(seen, viewports) << "not every output was drawn";
}

}  // namespace
