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
#include <unistd.h>

#ifndef GYREL_BUILD_DIR
#error "GYREL_BUILD_DIR must name the build tree to install from"
#endif

namespace fs = std::filesystem;

namespace {

// The build installed into a staging directory, as DESTDIR, under the
// prefix /usr/local, and the uninstall target run with the same DESTDIR.
struct stage {
    fs::path path;
    fs::path prefix = path / "usr/local";

    command_result cmake(const std::string& args) const
    {
        return run_command("DESTDIR=" + quoted(path) + " " + quoted(GYREL_CMAKE) + " " + args);
    }
    command_result install() const { return cmake("--install " + quoted(GYREL_BUILD_DIR) + " --prefix /usr/local"); }
    command_result uninstall() const { return cmake("--build " + quoted(GYREL_BUILD_DIR) + " --target uninstall"); }
};

#define ASSERT_RAN(c) ASSERT_EQ((c).status, 0) << (c).output

// The uninstall target takes away what the install put in place, and the
// directories it made once they are empty, and nothing else: a directory
// that was there before stays, with what it held, and so does a file the
// user left in one of the install's own directories.
// The staging directory's name holds a space and a glob's brackets, which
// nothing on the way may take as a pattern.
TEST(uninstall, leaves_the_place_as_it_was)
{
    temp_dir scratch;
    stage s{scratch.path / "stage [x]"};
    fs::create_directories(s.prefix / "share/applications");
    std::ofstream(s.prefix / "share/applications/other.desktop") << "someone else's";
    fs::create_directories(s.prefix / "share/icons/hicolor/48x48/apps");
    const std::set<std::string> before = files_below(s.path);
    const std::set<std::string> dirs_before = directories_below(s.path);

    ASSERT_RAN(s.install());
    ASSERT_TRUE(fs::is_regular_file(s.prefix / "bin/gyrel"));
    ASSERT_RAN(s.uninstall());
    EXPECT_EQ(files_below(s.path), before);
    EXPECT_EQ(directories_below(s.path), dirs_before);

    // Again, with a file of the user's in the program's own data directory.
    ASSERT_RAN(s.install());
    std::ofstream(s.prefix / "share/gyrel/notes") << "mine";
    ASSERT_RAN(s.uninstall());
    std::set<std::string> kept = before;
    kept.insert("usr/local/share/gyrel/notes");
    EXPECT_EQ(files_below(s.path), kept);
}

// Installed twice into a staging directory that did not exist, then
// uninstalled once: nothing is left, the staging directory itself neither,
// as the install made it.  A second uninstall finds nothing to do, and
// says so.
TEST(uninstall, after_two_installs_leaves_nothing_and_then_has_nothing_to_do)
{
    temp_dir scratch;
    stage s{scratch.path / "new" / "stage"};
    ASSERT_RAN(s.install());
    ASSERT_RAN(s.install());
    ASSERT_RAN(s.uninstall());
    EXPECT_TRUE(fs::is_empty(scratch.path)) << "left: " << testing::PrintToString(directories_below(scratch.path))
                                            << testing::PrintToString(files_below(scratch.path));
    command_result again = s.uninstall();
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("Nothing to uninstall"), std::string::npos) << again.output;
    EXPECT_EQ(again.output.find("Removing: /"), std::string::npos) << again.output;
}

// Two installs from the one build tree, into "stage" and "stage-2": the
// uninstall with DESTDIR naming one undoes that one alone, whose name the
// other's begins with.
TEST(uninstall, undoes_only_the_install_into_the_destdir_it_is_given)
{
    temp_dir scratch;
    stage one{scratch.path / "stage"}, two{scratch.path / "stage-2"};
    ASSERT_RAN(one.install());
    ASSERT_RAN(two.install());
    const std::set<std::string> installed = files_below(two.path);
    ASSERT_TRUE(installed.count("usr/local/bin/gyrel")) << testing::PrintToString(installed);
    ASSERT_RAN(one.uninstall());
    EXPECT_FALSE(fs::exists(one.path));
    EXPECT_EQ(files_below(two.path), installed);
    ASSERT_RAN(two.uninstall());
    EXPECT_FALSE(fs::exists(two.path));
}

// A file the uninstall cannot remove fails it, naming the file, and keeps
// the install's record: once the file can be removed, the uninstall run
// again takes away what was left.  Root removes any file of a writable
// directory, so for root the file is made immutable instead.
TEST(uninstall, a_file_it_cannot_remove_fails_it_and_keeps_the_record)
{
    temp_dir scratch;
    stage s{scratch.path / "stage"};
    ASSERT_RAN(s.install());
    const fs::path stuck = s.prefix / "share/doc/gyrel/copyright";
    // The right is given back whatever happens below, before the scratch
    // directory is removed.
    struct unremovable {
        fs::path file;
        bool root = geteuid() == 0;
        bool set(bool on) const
        {
            if (root)
                return run_command(std::string(on ? "chattr +i " : "chattr -i ") + quoted(file)).status == 0;
            std::error_code ec;
            fs::permissions(file.parent_path(), fs::perms::owner_write,
                            on ? fs::perm_options::remove : fs::perm_options::add, ec);
            return !ec;
        }
        ~unremovable() { set(false); }
    } guard{stuck};
    ASSERT_TRUE(guard.set(true)) << "chattr +i needs a file system with file attributes under /tmp";

    command_result failed = s.uninstall();
    EXPECT_NE(failed.status, 0) << failed.output;
    std::size_t said = failed.output.find("could not remove");
    ASSERT_NE(said, std::string::npos) << failed.output;
    EXPECT_NE(failed.output.find(stuck.string(), said), std::string::npos) << failed.output;
    EXPECT_FALSE(fs::exists(s.prefix / "bin/gyrel")) << "a file it could remove was kept";
    EXPECT_TRUE(fs::exists(stuck));

    ASSERT_TRUE(guard.set(false));
    ASSERT_RAN(s.uninstall());
    EXPECT_FALSE(fs::exists(s.path)) << testing::PrintToString(files_below(s.path));
}

}  // namespace
