// SPDX-License-Identifier: MIT
// What the program writes on standard output when asked: the renderer's
// description (--info) and the frame rate (--fps); and a standard output
// that cannot be written, which is a failure, as in GNU programs.
#include "e2e_common.h"
#include "gl_context.h"
#include "temp_files.h"

#include <regex>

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

// --info: the context's own description, as this test's context of the
// same driver gives it, and the framebuffer's size.
TEST(e2e_output, info_describes_the_renderer_and_the_framebuffer)
{
    shared_window();
    std::string expected;
    for (auto [name, id] : {std::pair{"GL_RENDERER", GL_RENDERER}, std::pair{"GL_VERSION", GL_VERSION},
                            std::pair{"GL_VENDOR", GL_VENDOR},
                            std::pair{"GL_SHADING_LANGUAGE_VERSION", GL_SHADING_LANGUAGE_VERSION}})
        expected += std::string(name) + " = " + reinterpret_cast<const char*>(glGetString(id)) + "\n";
    expected += "framebuffer size = 600 x 600\n";

    temp_dir dir;
    EXPECT_TRUE(expect_exit(run_to_its_end(launch{.args = {"--info", "--snapshot", (dir.path / "shot.png").string()}}), 0, expected, ""));
}

// --fps: glxgears' line, every 5 seconds of frames, its rate the count
// over the seconds it gives.
TEST(e2e_output, fps_prints_the_frame_rate_every_five_seconds)
{
    running_gyrel r;
    ASSERT_TRUE(start_with_window(r, launch{.args = {"--fps"}}));
    // The first line comes after 5 s of frames; 20 s allows a loaded machine.
    wait_for_output_line(r.proc, 20);
    run_result res = close_gyrel(r);
    EXPECT_TRUE(expect_exit(res, 0, res.out, ""));
    // At least 5 seconds, to the frame after them.
    const std::regex line(R"((\d+) frames in ([5-9]\.\d) seconds = +(\d+\.\d{3}) FPS)");
    std::istringstream lines(res.out);
    std::string text;
    int n_lines = 0;
    while (std::getline(lines, text)) {
        ++n_lines;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, line)) << "line " << n_lines << ": " << text;
        double frames = std::stod(m[1]), seconds = std::stod(m[2]), fps = std::stod(m[3]);
        EXPECT_GE(frames, 1) << text;
        // seconds is printed to a tenth: the rate agrees to that rounding
        EXPECT_NEAR(fps, frames / seconds, frames / seconds * 0.05 / 5.0 + 0.001) << text;
    }
    EXPECT_GE(n_lines, 1) << "no frame-rate line in 20 s:\n" << res.out;
}

}  // namespace
