// SPDX-License-Identifier: MIT
// Recording the animation: --record FILE through ffmpeg.  What each format
// holds (read back with ffprobe and decoded with ffmpeg, which share no
// code with the program), that frame k is the frame of the clock standing
// at AT + k / RATE (the same to the bit in every run, and the snapshot of
// that moment), a stream data file recorded as its bytes arrive, the
// progress line on a terminal, and that a refusal, a failure of ffmpeg, a
// signal or a closed window leaves the directory as it was.  The options'
// own refusals: command_line_test.cpp.
#include "commands.h"
#include "e2e_common.h"
#include "shader_tree.h"
#include "temp_files.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int side = 600;  // the window's framebuffer, in pixels
constexpr std::size_t frame_bytes = std::size_t(side) * side * 3;

// ffprobe's view of the file's video stream: codec_name, width, height,
// pix_fmt and nb_read_frames (its frames, counted by decoding them all).
std::map<std::string, std::string> probe(const fs::path& file)
{
    command_result r = run_command("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                   "stream=codec_name,width,height,pix_fmt,nb_read_frames "
                                   "-of default=noprint_wrappers=1 " + quoted(file));
    std::map<std::string, std::string> fields;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);)
        if (std::size_t eq = line.find('='); eq != std::string::npos)
            fields[line.substr(0, eq)] = line.substr(eq + 1);
    return fields;
}

// The file's frames, decoded by ffmpeg to RGB, one string of bytes each.
std::vector<std::string> decoded_frames(const fs::path& file)
{
    command_result r = run_command("ffmpeg -v error -i " + quoted(file) + " -f rawvideo -pix_fmt rgb24 -", false);
    std::vector<std::string> frames;
    for (std::size_t at = 0; at + frame_bytes <= r.output.size(); at += frame_bytes)
        frames.push_back(r.output.substr(at, frame_bytes));
    EXPECT_EQ(r.output.size() % frame_bytes, 0u) << file << " decodes to whole frames of " << side << " x " << side;
    return frames;
}

// The first pixel where two frames differ; success when they are the same.
::testing::AssertionResult same_frame(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " bytes against " << b.size();
    auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin());
    if (x == a.end())
        return ::testing::AssertionSuccess();
    std::size_t pixel = std::size_t(x - a.begin()) / 3;
    auto rgb = [](const std::string& s, std::size_t p) {
        return std::to_string(std::uint8_t(s[p * 3])) + "," + std::to_string(std::uint8_t(s[p * 3 + 1])) + ","
             + std::to_string(std::uint8_t(s[p * 3 + 2]));
    };
    return ::testing::AssertionFailure() << "pixel (" << pixel % side << ", " << pixel / side << ") from the top left is "
                                         << rgb(a, pixel) << " against " << rgb(b, pixel);
}

std::string saved_line(const std::string& name, int frames, const char* seconds, int rate)
{
    return "saved \"" + name + "\": " + std::to_string(frames) + " frames, " + seconds + " s at "
         + std::to_string(rate) + " fps\n";
}

// The names in a directory, and what each regular file there holds.
std::map<std::string, std::string> contents(const fs::path& dir)
{
    std::map<std::string, std::string> found;
    for (const auto& e : fs::directory_iterator(dir))
        found[e.path().filename().string()] = e.is_regular_file() && !e.is_symlink() ? read_file(e.path()) : "(not a file)";
    return found;
}

// A process's /proc/PID/stat line: "PID (COMM) STATE PPID ..."; empty once
// it has gone (the read then fails, which a stream would throw for).
std::string process_stat(const std::string& pid)
{
    int fd = open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    std::string line(512, '\0');
    ssize_t n = fd >= 0 ? read(fd, line.data(), line.size()) : -1;
    if (fd >= 0)
        close(fd);
    line.resize(n > 0 ? std::size_t(n) : 0);
    return line;
}

// The ffmpeg the program started, by its process id; 0 while it has none.
pid_t ffmpeg_child(pid_t parent)
{
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat = process_stat(name);
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos || stat.substr(stat.find('(') + 1, close - stat.find('(') - 1) != "ffmpeg")
            continue;
        if (std::stol(stat.substr(close + 4)) == parent)
            return pid_t(std::stol(stat));
    }
    return 0;
}

// Ended: no such process, or one that waits to be reaped.
bool process_gone(pid_t pid)
{
    std::string stat = process_stat(std::to_string(pid));
    std::size_t close = stat.rfind(')');
    return close == std::string::npos || stat.substr(close + 2, 1) == "Z";
}

// A working directory for the runs, with the project's shaders.
struct scratch {
    temp_dir dir;
    scratch() { fs::create_directory_symlink(fs::path(source_dir()) / "shaders", dir.path / "shaders"); }
    launch run(std::vector<std::string> args) const { return launch{.args = std::move(args), .cwd = dir.path.string()}; }
};

// Every format holds exactly round(DURATION x RATE) frames at the window's
// size, as users' players read it; the extension counts in any case, and
// the one line on standard output says what was saved.  Standard error,
// not a terminal, gets no progress.
TEST(e2e_recording, each_format_holds_its_frames_at_the_windows_size)
{
    scratch s;
    struct {
        const char* name;
        std::map<std::string, std::string> stream;
    } const cases[] = {
        {"clip.mp4", {{"codec_name", "h264"}, {"pix_fmt", "yuv420p"}}},
        {"clip.WebM", {{"codec_name", "vp9"}, {"pix_fmt", "yuv420p"}}},
        {"clip.gif", {{"codec_name", "gif"}}},
        {"clip.apng", {{"codec_name", "apng"}, {"pix_fmt", "rgb24"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 0.45 s at 10 fps: 4.5 frames, rounded to 5.
        run_result res = run_to_its_end(s.run({"--record", c.name, "--duration", "0.45", "--rate", "10"}));
        EXPECT_TRUE(expect_exit(res, 0, saved_line(c.name, 5, "0.5", 10), ""));
        std::map<std::string, std::string> expected = c.stream;
        expected["width"] = expected["height"] = std::to_string(side);
        expected["nb_read_frames"] = "5";
        std::map<std::string, std::string> found = probe(s.dir.path / c.name);
        for (const auto& [field, value] : expected)
            EXPECT_EQ(found[field], value) << field;
    }
    // The MP4's index stands before its frames, so that it plays while it
    // downloads.
    std::string mp4 = read_file(s.dir.path / "clip.mp4");
    EXPECT_LT(mp4.find("moov"), mp4.find("mdat"));
    std::set<std::string> names;
    for (const auto& [name, bytes] : contents(s.dir.path))
        names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"clip.WebM", "clip.apng", "clip.gif", "clip.mp4", "shaders"}))
        << "nothing left beside them";
}

// Frame k is the clock standing at AT + k / RATE: two recordings are the
// same to the bit, their frames move, and each is the snapshot of its
// moment (k / RATE and the decimal of it are the same double).  The GIF
// of the same frames keeps every colour exact.
TEST(e2e_recording, frame_k_is_the_clock_standing_at_its_moment)
{
    scratch s;
    const std::vector<std::string> four_frames = {"--duration", "0.4", "--rate", "10"};
    auto record = [&](const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> args = {"--record", name};
        args.insert(args.end(), extra.begin(), extra.end());
        run_result res = run_to_its_end(s.run(args));
        EXPECT_TRUE(expect_exit(res, 0, res.out, "")) << name;
        return decoded_frames(s.dir.path / name);
    };
    auto snapshot = [&](const std::string& at) {
        std::string name = "at " + at + ".png";
        EXPECT_TRUE(expect_exit(run_to_its_end(s.run({"--snapshot", name, "--at", at})), 0, "", ""));
        std::vector<std::string> frames = decoded_frames(s.dir.path / name);
        return frames.empty() ? std::string() : frames[0];
    };
    std::vector<std::string> first = record("first.apng", four_frames);
    std::vector<std::string> second = record("second.apng", four_frames);
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 4u);
    for (std::size_t k = 0; k < first.size(); ++k) {
        EXPECT_TRUE(same_frame(first[k], second[k])) << "frame " << k;
        if (k > 0) {
            EXPECT_FALSE(same_frame(first[k], first[k - 1])) << "frame " << k << " is frame " << k - 1;
        }
    }
    EXPECT_TRUE(same_frame(first[0], snapshot("0"))) << "frame 0";
    EXPECT_TRUE(same_frame(first[3], snapshot("0.3"))) << "frame 3";
    std::vector<std::string> later = record("later.apng", {"--at", "0.3", "--duration", "0.1", "--rate", "10"});
    ASSERT_EQ(later.size(), 1u);
    EXPECT_TRUE(same_frame(later[0], first[3])) << "frame 0 at 0.3 against frame 3 from 0";

    std::vector<std::string> gif = record("first.gif", four_frames);
    ASSERT_EQ(gif.size(), 4u);
    for (std::size_t k = 0; k < gif.size(); ++k)
        EXPECT_TRUE(same_frame(gif[k], first[k])) << "GIF frame " << k;
}

// Without a display the recording is drawn offscreen, and on the same
// driver its frames are the window's, to the bit; --headless does the same
// with a display, and --size sets the frames' size there too.
TEST(e2e_recording, offscreen_frames_are_the_windows)
{
    scratch s;
    const std::vector<std::string> three_frames = {"--duration", "0.3", "--rate", "10", "--at", "8.6"};
    auto record = [&](const std::string& name, std::vector<std::string> extra, std::vector<std::string> env) {
        std::vector<std::string> args = {"--record", name};
        args.insert(args.end(), three_frames.begin(), three_frames.end());
        args.insert(args.end(), extra.begin(), extra.end());
        launch l = s.run(args);
        l.env = std::move(env);
        EXPECT_TRUE(expect_exit(run_to_its_end(l), 0, saved_line(name, 3, "0.3", 10), "")) << name;
        return decoded_frames(s.dir.path / name);
    };
    std::vector<std::string> window = record("window.apng", {}, {});
    std::vector<std::string> offscreen = record("offscreen.apng", {}, {"DISPLAY", "WAYLAND_DISPLAY"});
    std::vector<std::string> headless = record("headless.apng", {"--headless"}, {});
    ASSERT_EQ(window.size(), 3u);
    ASSERT_EQ(offscreen.size(), 3u);
    ASSERT_EQ(headless.size(), 3u);
    for (std::size_t k = 0; k < window.size(); ++k) {
        EXPECT_TRUE(same_frame(offscreen[k], window[k])) << "frame " << k << " without a display";
        EXPECT_TRUE(same_frame(headless[k], window[k])) << "frame " << k << " with --headless";
    }
    run_result res = run_to_its_end(s.run({"--record", "sized.mp4", "--duration", "0.3", "--rate", "10", "--headless",
                                           "--size", "320x240"}));
    EXPECT_TRUE(expect_exit(res, 0, saved_line("sized.mp4", 3, "0.3", 10), ""));
    std::map<std::string, std::string> sized = probe(s.dir.path / "sized.mp4");
    EXPECT_EQ(sized["width"], "320");
    EXPECT_EQ(sized["height"], "240");
    EXPECT_EQ(sized["nb_read_frames"], "3");
}

// A stream is recorded as its bytes arrive, three a frame: with all of them
// waiting, frame k has taken the first k x 3 bytes, as frame k of the same
// bytes in a file has.  Once they are spent the stream keeps its last; the
// file's read that meets its end changes nothing, and the next starts over
// (the shape of a file's bytes does not follow the clock).
TEST(e2e_recording, a_stream_data_file_is_recorded_as_its_bytes_arrive)
{
    scratch s;
    const std::string bytes = "\x12\x34\x56\x9a\xbc\xde\x01\x0b\x64\x77\x22\x05";  // four triples
    s.dir.file("data", bytes);
    const std::vector<std::string> seven_frames = {"--duration", "0.7", "--rate", "10"};
    std::vector<std::string> args = {"--record", "file.apng", "data"};
    args.insert(args.end(), seven_frames.begin(), seven_frames.end());
    EXPECT_TRUE(expect_exit(run_to_its_end(s.run(args)), 0, saved_line("file.apng", 7, "0.7", 10), ""));

    std::array<int, 2> p{};
    ASSERT_EQ(pipe(p.data()), 0);
    ASSERT_EQ(write(p[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(p[1]);
    args = {"--record", "stream.apng", "-"};
    args.insert(args.end(), seven_frames.begin(), seven_frames.end());
    launch l = s.run(args);
    l.stdin_fd = p[0];
    run_result res = run_to_its_end(l);
    close(p[0]);
    EXPECT_TRUE(expect_exit(res, 0, saved_line("stream.apng", 7, "0.7", 10), ""));

    std::vector<std::string> file = decoded_frames(s.dir.path / "file.apng");
    std::vector<std::string> stream = decoded_frames(s.dir.path / "stream.apng");
    ASSERT_EQ(file.size(), 7u);
    ASSERT_EQ(stream.size(), 7u);
    for (std::size_t k = 0; k <= 4; ++k) {
        EXPECT_TRUE(same_frame(stream[k], file[k])) << "frame " << k;
        if (k > 0) {
            EXPECT_FALSE(same_frame(file[k], file[k - 1])) << "frame " << k << " took no bytes";
        }
    }
    for (std::size_t k = 5; k <= 6; ++k)
        EXPECT_TRUE(same_frame(stream[k], stream[4])) << "frame " << k << ": the spent stream keeps its last bytes";
    EXPECT_TRUE(same_frame(file[5], file[4])) << "the read at the file's end";
    EXPECT_TRUE(same_frame(file[6], file[1])) << "the file started over";
}

// A recording that cannot be had is refused before any window with one line
// naming the file, status 1, and the directory stays as it was: an old
// file keeps its bytes.
TEST(e2e_recording, refused_before_any_window_leaving_the_directory_as_it_was)
{
    shader_tree tree({});
    const fs::path& d = tree.dir.path;
    tree.dir.file("old.gif", "the old bytes");
    tree.dir.file("a file", "not a directory");
    fs::create_directory(d / "a dir.mp4");
    // A PATH whose one ffmpeg may not be run.
    fs::create_directory(d / "not-run");
    tree.dir.file("not-run/ffmpeg", "#!/bin/sh\n");
    fs::create_directory(d / "read-only");
    fs::create_directory_symlink(d / "shaders", d / "read-only" / "shaders");
    fs::permissions(d / "read-only", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                                         | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    auto refused = [](const std::string& name, const std::string& reason) {
        return "gyrel: cannot record \"" + name + "\": " + reason + "\n";
    };
    const std::string extensions = "its name must end in .mp4, .webm, .gif or .apng";
    launch in_tree{.cwd = d.string()};
    launch read_only = tree.unprivileged_launch(d / "read-only");
    struct {
        const char* label;
        std::string name;
        std::string err;
        launch how;
    } const cases[] = {
        {"another extension", "old.avi", refused("old.avi", extensions), in_tree},
        {"no extension", "gif", refused("gif", extensions), in_tree},
        {"a missing directory", "missing/x.gif", refused("missing/x.gif", "No such file or directory"), in_tree},
        {"a parent that is a file", "a file/x.gif", refused("a file/x.gif", "Not a directory"), in_tree},
        {"a directory", "a dir.mp4", refused("a dir.mp4", "Is a directory"), in_tree},
        {"a directory it may not write", "x.apng", refused("x.apng", "Permission denied"), read_only},
        {"ffmpeg not on the PATH", "old.gif", refused("old.gif", "ffmpeg is not installed (the package ffmpeg)"),
         [&] {
             launch l = in_tree;
             l.env = {"PATH=/nonexistent:" + (d / "not-run").string()};
             return l;
         }()},
    };
    const std::map<std::string, std::string> before = contents(d);
    const std::map<std::string, std::string> read_only_before = contents(d / "read-only");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        launch l = c.how;
        l.args = {"--record", c.name, "--duration", "0.1"};
        EXPECT_TRUE(expect_exit(run_to_its_end(l), 1, "", c.err));
        EXPECT_EQ(contents(d), before);
        EXPECT_EQ(contents(d / "read-only"), read_only_before);
    }
}

// ffmpeg failing is its own last line after the file's name, status 1, and
// nothing left: a full device written in place, and a file that outgrows
// the file-size limit ffmpeg inherits (as a full disk would stop it), whose
// old bytes stay.
TEST(e2e_recording, ffmpeg_failing_tells_why_and_leaves_nothing)
{
    scratch s;
    const fs::path& d = s.dir.path;
    fs::create_symlink("/dev/full", d / "full.mp4");
    s.dir.file("old.mp4", "the old bytes");
    struct {
        const char* label;
        std::string name;
        const char* reason;
        std::vector<std::string> limits = {};  // prlimit's options
    } const cases[] = {
        {"a full device", "full.mp4", "No space left on device"},
        // ffmpeg ends with status 0 here, its failure said only in its messages
        {"a file-size limit", "old.mp4", "File too large", {"--fsize=20000"}},
    };
    const std::map<std::string, std::string> before = contents(d);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        launch l = s.run({"--record", c.name, "--duration", "1", "--rate", "10"});
        if (!c.limits.empty()) {
            l.args.insert(l.args.begin(), gyrel_binary());
            l.args.insert(l.args.begin(), c.limits.begin(), c.limits.end());
            l.binary = "/usr/bin/prlimit";
        }
        run_result res = run_to_its_end(l);
        std::string prefix = "gyrel: cannot record \"" + c.name + "\": ";
        EXPECT_TRUE(expect_exit(res, 1, "", res.err));
        EXPECT_EQ(res.err.rfind(prefix, 0), 0u) << res.err;
        EXPECT_NE(res.err.find(std::string(c.reason) + "\n"), std::string::npos) << res.err;
        EXPECT_EQ(std::count(res.err.begin(), res.err.end(), '\n'), 1) << res.err;
        EXPECT_EQ(contents(d), before);
        EXPECT_EQ(fs::read_symlink(d / "full.mp4"), "/dev/full");
    }
}

// On a terminal, one line rewritten in place says how far the recording
// is, each frame's line padded over the last; it is cleared before the
// saved line.
TEST(e2e_recording, progress_is_one_line_rewritten_on_a_terminal)
{
    scratch s;
    // script gives the program a pseudo-terminal for all three streams, and
    // writes what it showed there on its own standard output.
    std::string command = quoted(fs::path(gyrel_binary())) + " --record clip.gif --duration 0.5 --rate 10";
    run_result res = run_to_its_end(launch{.args = {"-qfec", command, "/dev/null"}, .cwd = s.dir.path.string(),
                                           .binary = "/usr/bin/script"});
    ASSERT_TRUE(expect_exit(res, 0, res.out, ""));
    // What each carriage return began.
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        std::size_t end = res.out.find('\r', start);
        parts.push_back(res.out.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    ASSERT_GE(parts.size(), 5u) << res.out;
    EXPECT_EQ(parts[0], "");
    std::size_t i = 1, widest = 0;
    for (int last = 0; i < parts.size() && parts[i].rfind("gyrel: ", 0) == 0; ++i) {
        widest = std::max(widest, parts[i].size());
        std::string line = parts[i].substr(0, parts[i].find_last_not_of(' ') + 1);
        int n = 0, left = -1;
        std::sscanf(line.c_str(), "gyrel: recording \"clip.gif\": frame %d of 5 (%*d%%), %d s left", &n, &left);
        // The first frame sets no pace yet.
        EXPECT_EQ(line, "gyrel: recording \"clip.gif\": frame " + std::to_string(n) + " of 5 (" + std::to_string(n * 20)
                            + "%)" + (n > 1 ? ", " + std::to_string(left) + " s left" : ""));
        EXPECT_GT(n, last) << line;
        if (n > 1) {
            EXPECT_GE(left, 0) << line;
        }
        last = n;
    }
    ASSERT_GE(i, 3u) << "the first frame's line and at least one more: " << res.out;
    ASSERT_EQ(parts.size(), i + 3) << res.out;
    EXPECT_EQ(parts[i - 1].substr(0, parts[i - 1].find_last_not_of(' ') + 1),
              "gyrel: recording \"clip.gif\": frame 5 of 5 (100%), 0 s left");
    EXPECT_EQ(parts[i], std::string(widest, ' ')) << "the line cleared";
    EXPECT_EQ(parts[i + 1], "saved \"clip.gif\": 5 frames, 0.5 s at 10 fps");
    EXPECT_EQ(parts[i + 2], "\n") << "the terminal ends the line in CR LF";
}

// A signal during a recording ends ffmpeg and the process, by that signal,
// and leaves nothing under the name or beside it: the old file keeps its
// bytes.  After SIGKILL, ffmpeg sees its frames end and finishes a file
// that has no name.
TEST(e2e_recording, a_signal_during_a_recording_leaves_nothing)
{
    scratch s;
    const fs::path& d = s.dir.path;
    s.dir.file("old.mp4", "the old bytes");
    const std::map<std::string, std::string> before = contents(d);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        gyrel_process p = start_gyrel(s.run({"--record", "old.mp4", "--duration", "60"}));
        pid_t ffmpeg = 0;
        ASSERT_TRUE(wait_while_running(p, [&] { return (ffmpeg = ffmpeg_child(p.pid)) != 0; }, window_timeout_s))
            << "no ffmpeg";
        ASSERT_EQ(kill(p.pid, sig), 0);
        run_result res = wait_gyrel(p, close_timeout_s);
        EXPECT_FALSE(res.exited) << "status " << res.status << "; " << res.err;
        EXPECT_EQ(res.signal, sig);
        EXPECT_EQ(res.err, "");
        if (sig != SIGKILL) {
            EXPECT_TRUE(process_gone(ffmpeg)) << "ffmpeg ended with the program";
        } else {
            EXPECT_TRUE(wait_until([&] { return process_gone(ffmpeg); }, close_timeout_s)) << "ffmpeg ended";
        }
        EXPECT_EQ(contents(d), before);
    }
}

// The window closed before the last frame (the close request, Escape) is
// one line and status 1, and so is a change of its size, which the frames
// of a recording cannot follow; either way ffmpeg is ended and nothing is
// left.
TEST(e2e_recording, the_window_closed_or_resized_first_leaves_nothing)
{
    scratch s;
    const fs::path& d = s.dir.path;
    s.dir.file("old.webm", "the old bytes");
    const std::map<std::string, std::string> before = contents(d);
    const std::string closed = "gyrel: recording \"old.webm\" not saved: the window was closed first\n";
    enum class act { close_request, escape, resize };
    struct {
        const char* label;
        act what;
        std::string err;
    } const cases[] = {
        {"the close request", act::close_request, closed},
        {"Escape", act::escape, closed},
        {"resized", act::resize,
         "gyrel: cannot record \"old.webm\": the window's size changed from 600 x 600 to 500 x 400 during the "
         "recording\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        running_gyrel r;
        ASSERT_TRUE(start_with_window(r, s.run({"--record", "old.webm", "--duration", "60"})));
        pid_t ffmpeg = 0;
        ASSERT_TRUE(wait_while_running(r.proc, [&] { return (ffmpeg = ffmpeg_child(r.proc.pid)) != 0; }, window_timeout_s))
            << "no ffmpeg";
        switch (c.what) {
        case act::close_request: send_close_request(r.dpy, r.window); break;
        case act::escape: ASSERT_TRUE(send_key(r.dpy, r.window, "Escape")); break;
        case act::resize: resize_window(r.dpy, r.window, 500, 400); break;
        }
        EXPECT_TRUE(expect_exit(wait_gyrel(r.proc, close_timeout_s), 1, "", c.err));
        EXPECT_TRUE(process_gone(ffmpeg));
        EXPECT_EQ(contents(d), before);
    }
}

}  // namespace
