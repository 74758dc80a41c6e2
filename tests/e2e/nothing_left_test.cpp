// SPDX-License-Identifier: MIT
// Nothing left behind, on every file system and however a run ends.  The
// real program runs preloaded with tools/refuse_tmpfile, which makes it see
// a file system without anonymous temporaries (O_TMPFILE), as some
// network, FUSE and vfat mounts are: its writers (a snapshot, a recording,
// the S key) then put their bytes in a hidden temporary beside the name,
// .NAME.PID.N, until the file is whole.  That fallback is taken for the
// errors that say there are none and for no other; each temporary is made
// exclusively, never through a link planted under its name; and nothing
// is left, nor any ffmpeg, whichever signal ends a recording, S pressed
// during it or not (the process still ends by that signal), or when the
// display is lost; a hang-up ignored at start, as under nohup, stays
// ignored.  Many saves leave no descriptor open.  The failures of a
// snapshot or a recording of their own: pictures_test.cpp,
// recording_test.cpp.
#include "e2e_common.h"
#include "names_made.h"
#include "png_file.h"
#include "processes.h"
#include "recording.h"
#include "temp_files.h"
#include "x_server.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

#ifndef GYREL_REFUSE_TMPFILE
#error "GYREL_REFUSE_TMPFILE must name the preload list of tools/refuse_tmpfile"
#endif

namespace fs = std::filesystem;

namespace {

// How the program is started: through other commands first (each with its
// options: nohup, prlimit), on a file system without O_TMPFILE or not.
struct how_started {
    std::vector<std::string> through = {};
    bool without_tmpfile = true;
    std::string tmpfile_errno = {};  // what an O_TMPFILE fails with; empty: EOPNOTSUPP
};

// The program with args, run in dir as how says.  The library is preloaded
// at the last step, through env, so that the commands before it run as
// they are.
launch started(const fs::path& dir, const std::vector<std::string>& args, const how_started& how = {})
{
    std::vector<std::string> command = how.through;
    if (how.without_tmpfile) {
        command.push_back("/usr/bin/env");
        for (const std::string& e : preload_env(GYREL_REFUSE_TMPFILE))
            command.push_back(e);
        if (!how.tmpfile_errno.empty())
            command.push_back("GYREL_TMPFILE_ERRNO=" + how.tmpfile_errno);
    }
    command.push_back(gyrel_binary());
    command.insert(command.end(), args.begin(), args.end());
    return launch{.args = std::vector<std::string>(command.begin() + 1, command.end()), .cwd = dir.string(),
                  .binary = command.front()};
}

// A working directory for the runs, with the project's shaders.
struct scratch {
    temp_dir dir;
    scratch() { fs::create_directory_symlink(fs::path(source_dir()) / "shaders", dir.path / "shaders"); }

    // The names in it but the shaders.
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (const auto& e : fs::directory_iterator(dir.path))
            found.insert(e.path().filename().string());
        found.erase("shaders");
        return found;
    }

    std::set<std::string> hidden() const
    {
        std::set<std::string> found = names();
        std::erase_if(found, [](const std::string& name) { return name[0] != '.'; });
        return found;
    }
};

// Presses S and waits for the line it prints, the first on standard
// output: *line, with its newline.
::testing::AssertionResult pressed_s_saved(running_gyrel& r, std::string* line)
{
    if (!send_key(r.dpy, r.window, "s"))
        return ::testing::AssertionFailure() << "no key s on this display";
    if (!wait_for_output_line(r.proc))
        return ::testing::AssertionFailure() << "no line for S: " << read_file(r.proc.err_path);
    std::string out = read_file(r.proc.out_path);
    *line = out.substr(0, out.find('\n') + 1);
    return ::testing::AssertionSuccess();
}

// O_TMPFILE refused as file systems and kernels without it refuse it
// (EOPNOTSUPP, and EISDIR or EINVAL from kernels that predate it): the
// snapshot is written under a hidden name beside its own, which is gone
// once the snapshot is saved.  Any other refusal is the reason the
// snapshot cannot be saved, and no hidden name is made.
TEST(e2e_nothing_left, the_fallback_is_taken_where_there_are_no_anonymous_files)
{
    struct {
        const char* label;
        const char* error;  // what an O_TMPFILE fails with
        std::string err;    // the run's standard error; empty: saved
    } const cases[] = {
        {"a file system without them (EOPNOTSUPP)", "EOPNOTSUPP", ""},
        {"a kernel without them (EISDIR)", "EISDIR", ""},
        {"a kernel that knows no such flag (EINVAL)", "EINVAL", ""},
        {"a refusal for another reason (EACCES)", "EACCES",
         "gyrel: cannot save snapshot \"shot.png\": Permission denied\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        scratch s;
        pid_t pid = 0;
        run_result res;
        std::vector<std::string> made = names_made_during(s.dir.path, [&] {
            gyrel_process p = start_gyrel(started(s.dir.path, {"--snapshot", "shot.png"}, {.tmpfile_errno = c.error}));
            pid = p.pid;
            res = wait_gyrel(p, window_timeout_s);
        });
        const std::string temporary = ".shot.png." + std::to_string(pid) + ".";
        bool hidden_made = std::any_of(made.begin(), made.end(), [&](const std::string& n) { return n.starts_with(temporary); });
        if (c.err.empty()) {
            EXPECT_TRUE(expect_exit(res, 0, "", ""));
            EXPECT_TRUE(hidden_made) << "no " << temporary << "N among " << ::testing::PrintToString(made);
            EXPECT_TRUE(read_png((s.dir.path / "shot.png").string()).read);
            EXPECT_EQ(s.names(), std::set<std::string>{"shot.png"}) << "the temporary is gone";
        } else {
            EXPECT_TRUE(expect_exit(res, 1, "", c.err));
            EXPECT_FALSE(hidden_made) << ::testing::PrintToString(made);
            EXPECT_EQ(s.names(), std::set<std::string>{});
        }
    }
}

// Each writer's hidden temporary is made exclusively: links planted under
// the next names it would try, to another's file or to a name not made
// yet, are never written through, nor removed; it takes the first free
// name, and its file is saved.  The program waits to start until the
// links stand (a shell reads a line, then hands its process over to it),
// so that none of its names is tried before.
TEST(e2e_nothing_left, a_temporary_never_goes_through_a_link_planted_under_its_name)
{
    struct {
        const char* label;
        std::vector<std::string> args;
        std::string named_after;  // the name its temporaries are named after
        std::string saved;        // the file it saves; empty: the S key's
    } const cases[] = {
        {"a snapshot", {"--snapshot", "shot.png"}, "shot.png", "shot.png"},
        {"a recording", {"--record", "clip.gif", "--duration", "0.2", "--rate", "10"}, "clip.gif", "clip.gif"},
        {"the S key", {}, "gyrel", ""},
    };
    // More than any of them tries before its first temporary.
    constexpr int planted_links = 6;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        scratch s;
        const fs::path victim = s.dir.file("victim", "the victim's bytes");
        const fs::path not_made = s.dir.path / "not made";
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        launch l = started(s.dir.path, c.args);
        l.args.insert(l.args.begin(), {"-c", "read go && exec \"$0\" \"$@\"", l.binary});
        l.binary = "/bin/sh";
        l.stdin_fd = go[0];
        running_gyrel r;
        r.dpy = open_display();
        r.proc = start_gyrel(l);
        close(go[0]);
        std::map<std::string, fs::path> links;
        for (int n = 0; n < planted_links; ++n) {
            std::string name = "." + c.named_after + "." + std::to_string(r.proc.pid) + "." + std::to_string(n);
            links[name] = n % 2 == 0 ? victim : not_made;
            ASSERT_EQ(symlink(links[name].c_str(), (s.dir.path / name).c_str()), 0) << std::strerror(errno);
        }
        ASSERT_EQ(write(go[1], "go\n", 3), 3);
        close(go[1]);
        run_result res;
        if (c.saved.empty()) {
            r.window = find_window(r.dpy, "gyrel", r.proc.pid, window_timeout_s, [&] { return gyrel_running(r.proc); });
            ASSERT_NE(r.window, 0u) << read_file(r.proc.err_path);
            std::string line;
            ASSERT_TRUE(pressed_s_saved(r, &line));
            res = close_gyrel(r);
            EXPECT_TRUE(expect_exit(res, 0, line, ""));
            EXPECT_TRUE(read_png(split_saved_line(line.substr(0, line.size() - 1)).path).read) << line;
        } else {
            res = wait_gyrel(r.proc, window_timeout_s);
            EXPECT_TRUE(expect_exit(res, 0, res.out, ""));
            EXPECT_FALSE(read_file(s.dir.path / c.saved).empty()) << c.saved << " was not saved";
        }
        EXPECT_EQ(read_file(victim), "the victim's bytes") << "written through a planted link";
        EXPECT_FALSE(fs::exists(not_made)) << "made through a planted link";
        for (const auto& [name, target] : links) {
            EXPECT_TRUE(fs::is_symlink(s.dir.path / name)) << name << " is gone";
            EXPECT_EQ(fs::read_symlink(s.dir.path / name), target) << name;
        }
        std::set<std::string> hidden = s.hidden();
        for (const auto& [name, target] : links)
            hidden.erase(name);
        EXPECT_EQ(hidden, std::set<std::string>{}) << "a temporary of its own was left";
    }
}

// A recording ended by a signal leaves nothing and no ffmpeg, and the
// process ends by that signal, as its parent expects: on a file system
// without O_TMPFILE, where the recording's hidden temporary stands beside
// its name, and after S saved a frame meanwhile (the S key's writer
// registers and lets go of its own temporary while the recording's
// stands).  A hang-up ignored at start (nohup) stays ignored, whatever
// registers: the recording goes on, and its window's close ends it as
// ever.  A display lost during the recording leaves nothing either.  The
// old file under the name keeps its bytes throughout; the S key's frame
// stays.  The same without S, on a file system with O_TMPFILE:
// recording_test.cpp.
TEST(e2e_nothing_left, a_recording_ended_by_any_signal_leaves_nothing)
{
    // 0 for the X server killed under the recording's window.
    constexpr int display_lost = 0;
    struct {
        const char* label;
        int signal;
        bool press_s = true;
        bool under_nohup = false;
        bool without_tmpfile = true;
    } const cases[] = {
        {.label = "Ctrl-C", .signal = SIGINT},
        {.label = "Ctrl-C, nothing pressed", .signal = SIGINT, .press_s = false},
        {.label = "SIGTERM", .signal = SIGTERM},
        {.label = "a hang-up", .signal = SIGHUP},
        {.label = "SIGQUIT", .signal = SIGQUIT},
        {.label = "SIGALRM", .signal = SIGALRM},
        {.label = "SIGUSR1", .signal = SIGUSR1},
        {.label = "SIGUSR2", .signal = SIGUSR2},
        {.label = "a real-time signal", .signal = SIGRTMIN + 3},
        {.label = "a hang-up under nohup", .signal = SIGHUP, .under_nohup = true},
        {.label = "a hang-up under nohup, nothing pressed", .signal = SIGHUP, .press_s = false, .under_nohup = true},
        {.label = "a hang-up under nohup, with O_TMPFILE", .signal = SIGHUP, .press_s = false, .under_nohup = true,
         .without_tmpfile = false},
        {.label = "the display lost", .signal = display_lost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        scratch s;
        s.dir.file("old.mp4", "the old bytes");
        own_x_server x;
        if (c.signal == display_lost) {
            ASSERT_TRUE(start_x_server(x));
        }
        // No core dump of SIGQUIT's lands beside the recording.
        how_started how{.through = {"/usr/bin/prlimit", "--core=0"}, .without_tmpfile = c.without_tmpfile};
        if (c.under_nohup)
            how.through.push_back("/usr/bin/nohup");
        launch l = started(s.dir.path, {"--record", "old.mp4", "--duration", "3600"}, how);
        if (c.signal == display_lost)
            l.env = {"DISPLAY=" + x.name};
        running_gyrel r;
        ASSERT_TRUE(start_with_window(r, l, x.name));
        pid_t ffmpeg = 0;
        ASSERT_TRUE(wait_until([&] { return (ffmpeg = ffmpeg_child(r.proc.pid)) != 0 || !gyrel_running(r.proc); },
                               window_timeout_s));
        ASSERT_NE(ffmpeg, 0) << "no ffmpeg: " << read_file(r.proc.err_path);
        const std::string temporary = ".old.mp4." + std::to_string(r.proc.pid) + ".";
        if (c.without_tmpfile) {
            std::set<std::string> hidden;
            EXPECT_TRUE(wait_until([&] { return !(hidden = s.hidden()).empty(); }, window_timeout_s));
            ASSERT_EQ(hidden.size(), 1u) << ::testing::PrintToString(hidden);
            EXPECT_TRUE(hidden.begin()->starts_with(temporary)) << *hidden.begin();
        }
        std::string s_line;
        std::set<std::string> expected_names = {"old.mp4"};
        if (c.press_s) {
            ASSERT_TRUE(pressed_s_saved(r, &s_line));
            expected_names.insert(fs::path(split_saved_line(s_line.substr(0, s_line.size() - 1)).path).filename().string());
        }

        if (c.signal == display_lost) {
            // This test's own connection goes first: Xlib ends a client
            // whose server goes away.
            close_display(r.dpy);
            r.dpy = nullptr;
        }
        ASSERT_EQ(c.signal == display_lost ? signal_gyrel(x.proc, SIGKILL) : signal_gyrel(r.proc, c.signal), 0);
        run_result res;
        if (c.under_nohup) {
            EXPECT_TRUE(wait_for_new_frames(r, 3)) << "the recording stopped at the hang-up";
            EXPECT_TRUE(gyrel_running(r.proc)) << "ended by the hang-up";
            EXPECT_FALSE(process_gone(ffmpeg)) << "ffmpeg ended by the hang-up";
            res = close_gyrel(r);
            EXPECT_TRUE(expect_exit(res, 1, s_line, "gyrel: recording \"old.mp4\" not saved: the window was closed first\n"));
        } else {
            res = wait_gyrel(r.proc, close_timeout_s);
            if (c.signal == display_lost) {
                EXPECT_TRUE(expect_exit(res, 1, s_line, "gyrel: lost the connection to the X display \"" + x.name + "\"\n"));
            } else {
                EXPECT_FALSE(res.exited) << "status " << res.status << "; " << res.err;
                EXPECT_EQ(res.signal, c.signal) << strsignal(res.signal);
                EXPECT_EQ(res.out, s_line);
                EXPECT_EQ(res.err, "");
            }
        }
        EXPECT_TRUE(process_gone(ffmpeg)) << "ffmpeg outlived the program";
        EXPECT_EQ(s.names(), expected_names) << "a temporary was left";
        EXPECT_EQ(read_file(s.dir.path / "old.mp4"), "the old bytes");
    }
}

// An image sequence ended by a signal, on a file system without
// O_TMPFILE: its writer thread writes each frame under a hidden name and
// renames it, while the signal's clean-ups run on the thread that draws.
// The frames placed before the signal stay, each whole; no hidden name
// is left, and the process ends by the signal.
TEST(e2e_nothing_left, a_sequence_ended_by_a_signal_leaves_only_whole_frames)
{
    for (int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal_number));
        scratch s;
        gyrel_process p = start_gyrel(started(s.dir.path, {"--record", "f%05d.png", "--duration", "3600", "--headless"}));
        auto placed = [&] {
            std::set<std::string> names = s.names();
            return std::count_if(names.begin(), names.end(), [](const std::string& name) { return name[0] != '.'; });
        };
        EXPECT_TRUE(wait_while_running(p, [&] { return placed() >= 3; }, window_timeout_s)) << read_file(p.err_path);
        ASSERT_EQ(signal_gyrel(p, signal_number), 0);
        run_result res = wait_gyrel(p, close_timeout_s);
        EXPECT_FALSE(res.exited) << "status " << res.status << "; " << res.err;
        EXPECT_EQ(res.signal, signal_number) << strsignal(res.signal);
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(s.hidden(), std::set<std::string>{}) << "a temporary was left";
        std::set<std::string> names = s.names();
        EXPECT_GE(names.size(), 3u);
        for (const std::string& name : names) {
            EXPECT_EQ(name.size(), std::string("f00000.png").size()) << name;
            EXPECT_TRUE(read_png((s.dir.path / name).string()).read) << name << " is not a whole PNG";
        }
    }
}

// S pressed many times, two at a time, with every name of the minute taken
// (each save meets a name that stands before it finds a free one): every
// press saves its frame, no hidden file is left, and the process has the
// same descriptors open after them all as after the first.
TEST(e2e_nothing_left, many_saves_leave_no_descriptor_and_no_hidden_file)
{
    constexpr int pairs = 10;
    for (bool without_tmpfile : {false, true}) {
        SCOPED_TRACE(without_tmpfile ? "without O_TMPFILE" : "with O_TMPFILE");
        scratch s;
        std::time_t now = std::time(nullptr);
        for (int second = 0; second < 60; ++second)
            s.dir.file(frame_name(now + second), "taken");
        running_gyrel r;
        ASSERT_TRUE(start_with_window(r, started(s.dir.path, {}, {.without_tmpfile = without_tmpfile})));
        std::string first_line;
        ASSERT_TRUE(pressed_s_saved(r, &first_line));
        const std::map<int, std::string> after_the_first = open_descriptors(r.proc.pid);
        auto lines = [&] {
            std::string out = read_file(r.proc.out_path);
            return int(std::count(out.begin(), out.end(), '\n'));
        };
        for (int pair = 0; pair < pairs; ++pair) {
            ASSERT_TRUE(send_key(r.dpy, r.window, "s"));
            ASSERT_TRUE(send_key(r.dpy, r.window, "s"));
            ASSERT_TRUE(wait_until([&] { return lines() >= 1 + 2 * (pair + 1); }, window_timeout_s))
                << lines() << " lines after " << pair + 1 << " pairs";
        }
        EXPECT_EQ(open_descriptors(r.proc.pid), after_the_first);
        EXPECT_EQ(s.hidden(), std::set<std::string>{});
        run_result res = close_gyrel(r);
        EXPECT_TRUE(expect_exit(res, 0, res.out, ""));
        std::set<std::string> saved;
        std::istringstream out(res.out);
        for (std::string line; std::getline(out, line);) {
            fs::path path = split_saved_line(line).path;
            EXPECT_EQ(path.parent_path(), fs::canonical(s.dir.path)) << line;
            EXPECT_TRUE(read_png(path.string()).read) << line;
            saved.insert(path.filename().string());
        }
        EXPECT_EQ(saved.size(), std::size_t(1 + 2 * pairs)) << "each press saved under a name of its own";
        EXPECT_EQ(s.names().size(), 60 + saved.size()) << "the taken names and the frames, nothing more";
    }
}

}  // namespace
