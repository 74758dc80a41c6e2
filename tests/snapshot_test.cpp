// The snapshot command that scripts/run uses without a display: a picture
// of a running gyrel, or, when gyrel fails at start-up, gyrel's own message
// and status at once, long before the picture's moment.
#include "e2e_common.h"
#include "temp_files.h"

#include <filesystem>

#ifndef GYREL_SNAPSHOT
#error "GYREL_SNAPSHOT must name the snapshot command"
#endif

namespace {

TEST(snapshot, a_picture_or_at_once_the_programs_own_failure)
{
    temp_dir dir;
    const std::string out = (dir.path / "snap.png").string();
    // Seconds after the window's appearance at which the picture is taken:
    // far longer than a failing start-up, so a failure that waits for it
    // times out below.
    const std::string moment = "20";
    struct {
        const char* label;
        std::vector<std::string> gyrel_args = {};
        std::vector<std::string> env = {};  // changes for the snapshot command and so for gyrel
        std::string seconds;                // the picture's moment
        int status;
        std::string stdout_text = "", stderr_text = "";
    } const cases[] = {
        {.label = "a picture",
         .seconds = "0.5",
         .status = 0,
         .stdout_text = "snapshot of the gyrel window saved to " + out + "\n"},
        {.label = "a data file that is missing, by a relative path",
         .gyrel_args = {"missing"},
         .seconds = moment,
         .status = 1,
         .stderr_text = "failed to open data file \"" + (dir.path / "missing").string() + "\": No such file or directory\n"},
        {.label = "no 4.3 core context",
         .env = {"MESA_GL_VERSION_OVERRIDE=3.3"},
         .seconds = moment,
         .status = 1,
         .stderr_text = "failed to create a window with an OpenGL 4.3 core context: GLX: Failed to create context: "
                        "GLXBadFBConfig\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(out);
        std::vector<std::string> args{out, c.seconds, "--"};
        args.insert(args.end(), c.gyrel_args.begin(), c.gyrel_args.end());
        gyrel_process p = start_gyrel(launch{.args = args, .cwd = dir.path, .env = c.env, .binary = GYREL_SNAPSHOT});
        // a failure must come well inside the picture's 20 s
        EXPECT_TRUE(expect_exit(wait_gyrel(p, c.status == 0 ? window_timeout_s : 10.0), c.status, c.stdout_text,
                                c.stderr_text));
        EXPECT_EQ(std::filesystem::exists(out), c.status == 0) << "a picture only of a running program";
    }
}

}  // namespace
