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

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef GYREL_BUILD_DIR
#error "GYREL_BUILD_DIR must name the build tree to install from"
#endif

namespace fs = std::filesystem;

namespace {

// DESTDIR=stage, for a shell command line.
std::string staged(const fs::path& stage) { return "DESTDIR=" + quoted(stage) + " "; }

command_result install_into(const fs::path& stage)
{
    return run_command(staged(stage) + quoted(GYREL_CMAKE) + " --install " + quoted(GYREL_BUILD_DIR)
                       + " --prefix /usr/local");
}

// The uninstall target, run as the install was; prefix, when given, runs
// before it in the same shell (a mount namespace of its own, say).
command_result uninstall_from(const fs::path& stage, const std::string& prefix = "")
{
    return run_command(prefix + staged(stage) + quoted(GYREL_CMAKE) + " --build " + quoted(GYREL_BUILD_DIR)
                       + " --target uninstall");
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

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

// Installs and uninstalls in turn, each into or from a staging directory
// of its own: an uninstall undoes whatever the installs into its DESTDIR
// put in place, however many there were, and nothing in another; a second
// one finds nothing to do and says so.
TEST(uninstall, undoes_the_installs_into_its_staging_directory_and_no_other)
{
    enum class act { install, uninstall };
    struct step {
        act what;
        int stage;  // 0 or 1
    };
    struct {
        const char* label;
        std::vector<step> steps;
        bool installed_after[2];  // each stage as the install left it, or as it was before
        const char* last_says = nullptr;  // in the last step's output, whatever the case
    } const cases[] = {
        {"installed twice, uninstalled once",
         {{act::install, 0}, {act::install, 0}, {act::uninstall, 0}}, {false, false}},
        {"a second uninstall has nothing to do",
         {{act::install, 0}, {act::uninstall, 0}, {act::uninstall, 0}}, {false, false}, "nothing to uninstall"},
        {"another staging directory's install stays",
         {{act::install, 0}, {act::install, 1}, {act::uninstall, 0}}, {false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        temp_dir scratch;
        const fs::path stages[2] = {scratch.path / "stage 0", scratch.path / "stage 1"};
        std::set<std::string> as_installed[2];
        for (const fs::path& stage : stages)
            fs::create_directory(stage);
        command_result last;
        for (const step& st : c.steps) {
            const fs::path& stage = stages[st.stage];
            last = st.what == act::install ? install_into(stage) : uninstall_from(stage);
            ASSERT_EQ(last.status, 0) << (st.what == act::install ? "install" : "uninstall") << " into "
                                      << stage << ":\n" << last.output;
            if (st.what == act::install)
                as_installed[st.stage] = files_below(stage);
        }
        if (c.last_says) {
            EXPECT_NE(lower(last.output).find(c.last_says), std::string::npos) << last.output;
        }
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(stages[k]);
            if (c.installed_after[k]) {
                EXPECT_TRUE(as_installed[k].contains("usr/local/bin/gyrel"));
                EXPECT_EQ(files_below(stages[k]), as_installed[k]);
            } else {
                EXPECT_EQ(files_below(stages[k]), std::set<std::string>{});
                EXPECT_EQ(directories_below(stages[k]), std::set<std::string>{});
            }
        }
        for (int k = 0; k < 2; ++k)
            if (c.installed_after[k])
                uninstall_from(stages[k]);
    }
}

// A file the uninstall cannot remove makes it fail, and the uninstall
// still knows of it: once the file can be removed, the next one removes
// it and leaves the place as it was.  Root removes any file a permission
// guards, so for root the file is made a mount point (which no one can
// unlink) inside a mount namespace of the failing uninstall's own.
TEST(uninstall, a_file_it_cannot_remove_fails_it_and_the_next_one_removes_it)
{
    temp_dir scratch;
    const fs::path stage = scratch.path / "stage";
    fs::create_directory(stage);
    command_result in = install_into(stage);
    ASSERT_EQ(in.status, 0) << in.output;
    const fs::path kept = stage / "usr/local/share/doc/gyrel/copyright";
    ASSERT_TRUE(fs::is_regular_file(kept));

    std::string obstacle;
    if (geteuid() == 0) {
        if (run_command("unshare --mount true").status != 0)
            GTEST_SKIP() << "no mount namespace can be made here, and root can remove any file otherwise";
        obstacle = "unshare --mount sh -c " + quoted("mount --bind /dev/null \"$0\" && exec \"$@\"") + " "
                 + quoted(kept) + " env ";
    } else {
        fs::permissions(kept.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    }
    command_result failed = uninstall_from(stage, obstacle);
    if (geteuid() != 0)
        fs::permissions(kept.parent_path(), fs::perms::owner_all);
    EXPECT_NE(failed.status, 0) << failed.output;
    EXPECT_TRUE(fs::is_regular_file(kept)) << failed.output;
    EXPECT_NE(failed.output.find(kept.filename().string()), std::string::npos) << "the file is not named:\n"
                                                                               << failed.output;

    command_result again = uninstall_from(stage);
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(files_below(stage), std::set<std::string>{});
    EXPECT_EQ(directories_below(stage), std::set<std::string>{});
}

}  // namespace
