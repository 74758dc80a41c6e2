// SPDX-License-Identifier: MIT
// The way back out of an install: the uninstall target, run as the install
// was (`cmake --build BUILD --target uninstall`, with the same DESTDIR),
// held to what the README and the manual say of it: every file the install
// put in place goes, and the directories it made once they are empty; what
// was there before, and a user's own file, stays.  Each case installs the
// build into a staging directory of its own.
#include "commands.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#ifndef GYREL_BUILD_DIR
#error "GYREL_BUILD_DIR must name the build tree to install from"
#endif

namespace fs = std::filesystem;

namespace {

// The uninstall target takes away what the install put in place, and the
// directories it made once they are empty, and nothing else: a directory
// that was there before stays, with what it held, and so does a file the
// user left in one of the install's own directories.  It undoes only the
// install into the staging directory DESTDIR names, as the install did.
// The staging directory's name holds a space and a glob's brackets, which
// nothing on the way may take as a pattern.
TEST(uninstall, leaves_the_place_as_it_was)
{
    temp_dir scratch;
    fs::path stage = scratch.path / "stage [x]";
    fs::path prefix = stage / "usr/local";
    fs::create_directories(prefix / "share/applications");
    std::ofstream(prefix / "share/applications/other.desktop") << "someone else's";
    fs::create_directories(prefix / "share/icons/hicolor/48x48/apps");
    const std::set<std::string> before = files_below(stage);
    const std::set<std::string> dirs_before = directories_below(stage);
    const std::string env = "DESTDIR=" + quoted(stage) + " ";

    command_result in = run_command(env + quoted(GYREL_CMAKE) + " --install " + quoted(GYREL_BUILD_DIR) + " --prefix /usr/local");
    ASSERT_EQ(in.status, 0) << in.output;
    ASSERT_TRUE(fs::is_regular_file(prefix / "bin/gyrel"));
    command_result out = run_command(env + quoted(GYREL_CMAKE) + " --build " + quoted(GYREL_BUILD_DIR) + " --target uninstall");
    ASSERT_EQ(out.status, 0) << out.output;
    EXPECT_EQ(files_below(stage), before);
    EXPECT_EQ(directories_below(stage), dirs_before);

    // Again, with a file of the user's in the program's own data directory.
    in = run_command(env + quoted(GYREL_CMAKE) + " --install " + quoted(GYREL_BUILD_DIR) + " --prefix /usr/local");
    ASSERT_EQ(in.status, 0) << in.output;
    std::ofstream(prefix / "share/gyrel/notes") << "mine";
    out = run_command(env + quoted(GYREL_CMAKE) + " --build " + quoted(GYREL_BUILD_DIR) + " --target uninstall");
    ASSERT_EQ(out.status, 0) << out.output;
    std::set<std::string> kept = before;
    kept.insert("usr/local/share/gyrel/notes");
    EXPECT_EQ(files_below(stage), kept);
}

}  // namespace
