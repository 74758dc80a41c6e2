// SPDX-License-Identifier: MIT
// The Debian package, made as a packager makes it: a build of its own
// configured without the tests, then cpack -G DEB.  Its name, contents and
// control fields are checked with dpkg-deb, and the packaged files are run
// from an extracted copy; the package is never installed on this machine.
#include "commands.h"
#include "e2e_common.h"
#include "temp_files.h"
#include "version.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#ifndef GYREL_BUILD_DIR
#error "GYREL_BUILD_DIR must name the build tree of this test"
#endif
// GYREL_WERROR: the setting of this build (ON or OFF), which the package's
// Release build takes on, so that CI fails on a warning that only an
// optimised build shows.
#ifndef GYREL_WERROR
#error "GYREL_WERROR must be ON or OFF"
#endif

namespace fs = std::filesystem;

namespace {

std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// The package names of a Depends-style field: "a (>= 1), b | c" gives a, b, c.
std::vector<std::string> package_names(const std::string& field)
{
    std::vector<std::string> names;
    std::string name;
    bool in_version = false;
    for (char ch : field + ",") {
        if (ch == '(')
            in_version = true;
        else if (ch == ')')
            in_version = false;
        else if (!in_version && (ch == ',' || ch == '|')) {
            if (!name.empty())
                names.push_back(name);
            name.clear();
        } else if (!in_version && ch != ' ')
            name += ch;
    }
    return names;
}

bool contains(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

struct package {
    fs::path build_dir;
    fs::path deb;
    std::string log;
    bool made = false;
};

// Configures, builds and packages a tree of its own under this build
// directory, as a packager would; tens of seconds.
package make_debian_package()
{
    package r;
    r.build_dir = fs::path(GYREL_BUILD_DIR) / "package-test";
    fs::remove_all(r.build_dir);
    const std::string steps[] = {
        quoted(GYREL_CMAKE) + " -S " + quoted(GYREL_SOURCE_DIR) + " -B " + quoted(r.build_dir)
            + " -DCMAKE_BUILD_TYPE=Release -DGYREL_TESTS=OFF -DGYREL_WERROR=" GYREL_WERROR,
        quoted(GYREL_CMAKE) + " --build " + quoted(r.build_dir) + " -j 2",
        "cd " + quoted(r.build_dir) + " && " + quoted(GYREL_CPACK) + " -G DEB",
    };
    for (const std::string& step : steps) {
        command_result c = run_command(step);
        r.log += "$ " + step + "\n" + c.output;
        if (c.status != 0)
            return r;
    }
    std::string arch = trimmed(run_command("dpkg --print-architecture", false).output);
    r.deb = r.build_dir / ("gyrel_" GYREL_VERSION "_" + arch + ".deb");
    r.made = true;
    return r;
}

void check_contents(const package& p)
{
    command_result listing = run_command("dpkg-deb -c " + quoted(p.deb), false);
    ASSERT_EQ(listing.status, 0);
    // One line a member: mode, owner, size, date, time, path.
    std::map<std::string, std::string> mode_of;
    std::istringstream lines(listing.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream ss(line);
        std::string mode, owner, size, date, time, path;
        ss >> mode >> owner >> size >> date >> time >> path;
        mode_of[path] = mode;
    }
    struct {
        const char* path;
        const char* mode;
    } const members[] = {
        {"./usr/bin/gyrel", "-rwxr-xr-x"},
        {"./usr/share/gyrel/shaders/vertex.glsl", "-rw-r--r--"},
        {"./usr/share/gyrel/shaders/fragment.glsl", "-rw-r--r--"},
        {"./usr/share/gyrel/shaders/gyrel.glsl", "-rw-r--r--"},
        {"./usr/share/gyrel/shaders/pen_vertex.glsl", "-rw-r--r--"},
        {"./usr/share/gyrel/shaders/pen_fragment.glsl", "-rw-r--r--"},
        {"./usr/share/applications/gyrel.desktop", "-rw-r--r--"},
        {"./usr/share/applications/screensavers/gyrel.desktop", "-rw-r--r--"},
        {"./usr/share/xscreensaver/config/gyrel.xml", "-rw-r--r--"},
        {"./usr/libexec/xscreensaver/gyrel", "lrwxrwxrwx"},
        {"./usr/share/metainfo/org.example.gyrel.metainfo.xml", "-rw-r--r--"},
        {"./usr/share/icons/hicolor/16x16/apps/gyrel.png", "-rw-r--r--"},
        {"./usr/share/icons/hicolor/512x512/apps/gyrel.png", "-rw-r--r--"},
        {"./usr/share/icons/hicolor/scalable/apps/gyrel.svg", "-rw-r--r--"},
        {"./usr/share/man/man1/gyrel.1.gz", "-rw-r--r--"},
        {"./usr/share/bash-completion/completions/gyrel", "-rw-r--r--"},
        {"./usr/share/doc/gyrel/copyright", "-rw-r--r--"},
        {"./usr/share/doc/gyrel/changelog.gz", "-rw-r--r--"},
    };
    for (const auto& m : members) {
        SCOPED_TRACE(m.path);
        auto it = mode_of.find(m.path);
        ASSERT_NE(it, mode_of.end()) << "not in the package:\n" << listing.output;
        EXPECT_EQ(it->second, m.mode);
    }
    int n_files = 0;
    for (const auto& [path, mode] : mode_of) {
        EXPECT_EQ(path.rfind("./usr/", 0), 0u) << path << " is outside /usr";
        n_files += mode[0] == '-';
    }
    // The program, its five shaders (the pen's two among them), the desktop
    // entry, the metainfo, nine icons and a scalable one, the manual page,
    // the bash completion, copyright and changelog, xscreensaver's
    // description of the mode and the savers' entry; and the link where
    // xscreensaver looks for its modes, to the program.
    EXPECT_EQ(n_files, 24) << listing.output;
    EXPECT_NE(listing.output.find("./usr/libexec/xscreensaver/gyrel -> ../../bin/gyrel\n"), std::string::npos)
        << listing.output;
}

void check_control_fields(const package& p)
{
    auto field = [&](const char* name) {
        return trimmed(run_command("dpkg-deb -f " + quoted(p.deb) + " " + name, false).output);
    };
    EXPECT_EQ(field("Package"), "gyrel");
    EXPECT_EQ(field("Version"), GYREL_VERSION);
    EXPECT_EQ(field("Section"), "graphics");

    std::vector<std::string> depends = package_names(field("Depends"));
    for (const char* name : {"libglfw3", "libglfw3-wayland", "libgl1", "libegl1", "libx11-6", "libc6", "libpng16-16",
                             "libwayland-client0", "libwayland-egl1"})
        EXPECT_TRUE(contains(depends, name)) << "Depends: " << field("Depends") << " lacks " << name;
    // Either build of GLFW will do: they conflict, and neither provides
    // the other.
    EXPECT_NE(field("Depends").find("libglfw3 (>= 3.3) | libglfw3-wayland (>= 3.3)"), std::string::npos)
        << field("Depends");
    // Mesa's GL and EGL drivers, and ffmpeg for --record.
    for (const char* name : {"libgl1-mesa-dri", "libegl-mesa0", "ffmpeg"})
        EXPECT_TRUE(contains(package_names(field("Recommends")), name)) << "Recommends: " << field("Recommends");

    // The saver the program is a display mode of.
    EXPECT_EQ(field("Suggests"), "xscreensaver");

    std::string maintainer = field("Maintainer");
    EXPECT_NE(maintainer.find(" <"), std::string::npos) << maintainer;
    EXPECT_NE(maintainer.find('@'), std::string::npos) << maintainer;
    EXPECT_EQ(maintainer.back(), '>') << maintainer;

    // A synopsis line, then the long description, each line of it indented
    // by one space and within 80 columns.
    std::string description = field("Description");
    std::istringstream lines(description);
    std::string synopsis, line;
    std::getline(lines, synopsis);
    EXPECT_FALSE(synopsis.empty());
    EXPECT_LE(synopsis.size(), 80u);
    int long_lines = 0;
    while (std::getline(lines, line)) {
        ++long_lines;
        EXPECT_EQ(line.substr(0, 1), " ") << line;
        EXPECT_LE(line.size(), 80u) << line;
    }
    EXPECT_GE(long_lines, 2) << description;
}

// The packaged tree, extracted where nothing else looks, runs as installed
// files do: the program finds its shaders from its own place.
void check_extracted_files_run(const package& p)
{
    temp_dir scratch;
    const fs::path& root = scratch.path;
    fs::path cwd = root / "elsewhere";
    fs::create_directory(cwd);
    scratch.file("elsewhere/data", "abcdefgh");
    command_result x = run_command("dpkg-deb -x " + quoted(p.deb) + " " + quoted(root / "tree"));
    ASSERT_EQ(x.status, 0) << x.output;
    std::string gyrel = (root / "tree/usr/bin/gyrel").string();

    run_result version = run_to_its_end(launch{.args = {"--version"}, .cwd = cwd, .binary = gyrel});
    EXPECT_TRUE(expect_exit(version, 0, version.out, ""));
    EXPECT_EQ(version.out.rfind("gyrel " GYREL_VERSION "\n", 0), 0u) << version.out;

    expect_runs_then_closes_cleanly(launch{.args = {"data"}, .cwd = cwd, .binary = gyrel});
}

// Debian's own checks: lintian, pedantic, finds nothing at all to say (no
// error, warning, info or pedantic tag: the copyright file, the changelog,
// the hardening, the sections), and AppStream's validator passes the
// metainfo as a software centre reads it from the package.
void check_with_debian_tools(const package& p)
{
    ASSERT_TRUE(have_command("lintian")) << "lintian is missing: scripts/setup installs it";
    // The tags come on standard output (run as root, lintian warns of that
    // on standard error).  lintian leaves a cache file of its own in its
    // temporary directory at every run: that is one of ours, removed after.
    temp_dir lintian_tmp;
    command_result l = run_command("TMPDIR=" + quoted(lintian_tmp.path) +
                                       " lintian --pedantic --display-info --display-experimental " + quoted(p.deb),
                                   false);
    EXPECT_EQ(l.status, 0) << l.output;
    EXPECT_EQ(l.output, "") << "lintian's tags";

    ASSERT_TRUE(have_command("appstreamcli")) << "appstreamcli is missing: scripts/setup installs appstream";
    temp_dir tree;
    command_result x = run_command("dpkg-deb -x " + quoted(p.deb) + " " + quoted(tree.path));
    ASSERT_EQ(x.status, 0) << x.output;
    command_result v = run_command("appstreamcli validate-tree --no-net --pedantic " + quoted(tree.path));
    EXPECT_EQ(v.status, 0) << v.output;
}

// One test for the one package: it is made once, then checked.
TEST(package, debian_package_named_filled_described_and_working)
{
    package p = make_debian_package();
    ASSERT_TRUE(p.made) << p.log;
    ASSERT_TRUE(fs::is_regular_file(p.deb)) << p.deb << " is missing; cpack said:\n" << p.log;
    {
        SCOPED_TRACE("contents");
        check_contents(p);
    }
    {
        SCOPED_TRACE("control fields");
        check_control_fields(p);
    }
    {
        SCOPED_TRACE("extracted files");
        check_extracted_files_run(p);
    }
    {
        SCOPED_TRACE("Debian's tools");
        check_with_debian_tools(p);
    }
}

// A build with the tests (or the sanitizers) is no build to package; the
// refusal comes before cpack installs or builds anything.
TEST(package, refused_from_a_build_with_the_tests)
{
    command_result c = run_command("cd " + quoted(GYREL_BUILD_DIR) + " && " + quoted(GYREL_CPACK) + " -G DEB");
    EXPECT_NE(c.status, 0);
    EXPECT_NE(c.output.find("-DGYREL_TESTS=OFF"), std::string::npos) << c.output;
    EXPECT_EQ(c.output.find("Install project"), std::string::npos) << c.output;
}

}  // namespace
