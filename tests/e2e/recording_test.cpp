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
#include "decoded_video.h"
#include "e2e_common.h"
#include "processes.h"
#include "shader_tree.h"
#include "temp_files.h"

#include <algorithm>
#include <cctype>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int side = 600;  // the window's framebuffer, in pixels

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

// When a player shows each frame of the file's video stream, and for how
// long: ffprobe's presentation time and duration of each, in seconds.
struct shown_frame {
    double at_s = -1, for_s = -1;
};

std::vector<shown_frame> frame_times(const fs::path& file)
{
    command_result r = run_command("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time,pkt_duration_time "
                                   "-of csv=p=0 " + quoted(file), false);
    std::vector<shown_frame> frames;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        shown_frame f;
        if (std::sscanf(line.c_str(), "%lf,%lf", &f.at_s, &f.for_s) == 2)
            frames.push_back(f);
    }
    return frames;
}

// The file plays frames frames at rate a second: frame k shown at k /
// rate, each for 1 / rate, to within a GIF's hundredth of a second.
::testing::AssertionResult plays_at(const fs::path& file, int frames, int rate)
{
    constexpr double tolerance_s = 0.005;
    std::vector<shown_frame> shown = frame_times(file);
    if (int(shown.size()) != frames)
        return ::testing::AssertionFailure() << shown.size() << " frames shown, expected " << frames;
    for (int k = 0; k < frames; ++k)
        if (std::abs(shown[k].at_s - double(k) / rate) > tolerance_s || std::abs(shown[k].for_s - 1.0 / rate) > tolerance_s)
            return ::testing::AssertionFailure() << "frame " << k << " shown at " << shown[k].at_s << " s for "
                                                 << shown[k].for_s << " s, expected at " << double(k) / rate
                                                 << " s for " << 1.0 / rate << " s";
    return ::testing::AssertionSuccess();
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

// A working directory for the runs, with the project's shaders.
struct scratch {
    temp_dir dir;
    scratch() { fs::create_directory_symlink(fs::path(source_dir()) / "shaders", dir.path / "shaders"); }
    launch run(std::vector<std::string> args) const { return launch{.args = std::move(args), .cwd = dir.path.string()}; }
};

// Every format holds exactly round(DURATION x RATE) frames at the window's
// size, shown at RATE, as users' players read it; the extension counts in
// any case, and the one line on standard output says what was saved.  An
// old file under the name is replaced.  Standard error, not a terminal,
// gets no progress.
TEST(e2e_recording, each_format_holds_its_frames_at_the_windows_size)
{
    scratch s;
    s.dir.file("clip.gif", "the old bytes");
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
        EXPECT_TRUE(plays_at(s.dir.path / c.name, 5, 10));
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

// Seconds the file plays for, as ffprobe reads its container (for a GIF,
// the sum of its frames' delays, a delay under two hundredths taken for a
// tenth, as players take it), or, where the container gives none (an
// APNG), the sum of its frames' own durations; -1 when neither is there.
double plays_for_s(const fs::path& file)
{
    command_result r = run_command("ffprobe -v error -show_entries format=duration -of csv=p=0 " + quoted(file));
    if (r.status == 0 && !r.output.empty() && std::isdigit(static_cast<unsigned char>(r.output[0])))
        return std::strtod(r.output.c_str(), nullptr);
    r = run_command("ffprobe -v error -select_streams v:0 -show_entries packet=duration_time -of csv=p=0 " + quoted(file));
    if (r.status != 0 || r.output.empty())
        return -1;
    double total = 0;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);)
        total += std::strtod(line.c_str(), nullptr);
    return total;
}

// Every format plays for the time it was recorded, at the rates it holds;
// a rate it cannot hold (a GIF's delays are whole hundredths, and under
// two a player takes them for a tenth) is refused before any window, in
// one line naming the rates it can.  Where ffmpeg's GIF muxer rounds each
// delay on its own (at 30 fps a second lasted 1.01 s) the delays add up to
// the time exactly.
TEST(e2e_recording, plays_for_the_time_it_was_recorded_or_is_refused)
{
    scratch s;
    // A second's hundredth, and less: a frame's delay is a hundredth.
    constexpr double exact_s = 0.001;
    const std::string gif_refused = "a recording in .gif plays at most 50 frames a second as recorded; give --rate from 1 to 50";
    struct {
        const char* name;
        int rate;
        const char* duration;
        double plays_s;      // -1: refused
        std::string reason;  // for a refusal
    } const cases[] = {
        {"a.gif", 25, "1", 1.0, ""},   {"b.gif", 30, "1", 1.0, ""},   {"c.gif", 33, "1", 1.0, ""},
        {"d.gif", 50, "0.5", 0.5, ""}, {"e.gif", 30, "0.7", 0.7, ""},
        {"f.gif", 51, "1", -1, gif_refused}, {"g.gif", 60, "1", -1, gif_refused}, {"h.gif", 240, "1", -1, gif_refused},
        {"i.apng", 240, "0.25", 0.25, ""}, {"j.apng", 30, "0.5", 0.5, ""},
        {"k.mp4", 60, "0.5", 0.5, ""},  {"l.webm", 60, "0.5", 0.5, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.rate) + " fps");
        run_result res = run_to_its_end(s.run({"--record", c.name, "--rate", std::to_string(c.rate), "--duration", c.duration}));
        if (c.plays_s < 0) {
            EXPECT_TRUE(expect_exit(res, 1, "", "gyrel: cannot record \"" + std::string(c.name) + "\" at "
                                                    + std::to_string(c.rate) + " fps: " + c.reason + "\n"));
            EXPECT_FALSE(fs::exists(s.dir.path / c.name));
            continue;
        }
        EXPECT_TRUE(expect_exit(res, 0, res.out, ""));
        EXPECT_NEAR(plays_for_s(s.dir.path / c.name), c.plays_s, exact_s);
    }
}

// The file's first frame decoded as RGBA, 4 bytes a pixel: VP9's alpha
// plane is read by libvpx's own decoder, not ffmpeg's, which drops it.
std::string first_frame_rgba(const fs::path& file)
{
    std::string decoder = file.extension() == ".webm" ? "-c:v libvpx-vp9 " : "";
    command_result r = run_command("ffmpeg -v error " + decoder + "-i " + quoted(file)
                                       + " -frames:v 1 -f rawvideo -pix_fmt rgba -", false);
    EXPECT_EQ(r.output.size(), std::size_t(side) * side * 4) << file;
    return r.output;
}

// --background none in a recording whose format holds alpha: the corners
// transparent, the curve opaque in its colour (VP9's 4:2:0 colour planes
// blur its colour at the edges: its opaque pixels are near it).
TEST(e2e_recording, a_background_of_none_is_transparent_where_the_format_holds_alpha)
{
    scratch s;
    for (const char* name : {"clip.webm", "clip.apng"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(expect_exit(run_to_its_end(s.run({"--record", name, "--duration", "0.2", "--rate", "10", "--at",
                                                      "8.8", "--background", "none"})),
                                0, saved_line(name, 2, "0.2", 10), ""));
        std::string rgba = first_frame_rgba(s.dir.path / name);
        if (rgba.size() != std::size_t(side) * side * 4)
            continue;
        auto alpha = [&](int x, int y) { return std::uint8_t(rgba[(std::size_t(y) * side + x) * 4 + 3]); };
        for (auto [x, y] : {std::pair{0, 0}, std::pair{side - 1, 0}, std::pair{0, side - 1}, std::pair{side - 1, side - 1}})
            EXPECT_EQ(alpha(x, y), 0) << "corner (" << x << ", " << y << ")";
        int opaque = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                opaque += alpha(x, y) == 255;
        EXPECT_GT(opaque, 1000) << "the curve, opaque";
    }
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
    const std::string extensions = "its name must end in .mp4, .webm, .gif or .apng, or in .png or .svg for a file a frame";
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

// A directory on the PATH whose ffmpeg is a shell script of the test's: an
// ffmpeg that fails as a real one can, without the frames it takes for a
// real one to.  It is handed what a real one is: the frames on its
// standard input, the file on descriptor 3.
struct fake_ffmpeg {
    fs::path dir;

    fake_ffmpeg(const fs::path& in, const std::string& script) : dir(in / "bin")
    {
        fs::create_directory(dir);
        std::ofstream(dir / "ffmpeg") << "#!/bin/sh\n" << script << "\n";
        fs::permissions(dir / "ffmpeg", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                            | fs::perms::others_read | fs::perms::others_exec);
    }

    std::string path_env() const
    {
        const char* path = std::getenv("PATH");
        return "PATH=" + dir.string() + ":" + (path ? path : "/usr/bin:/bin");
    }
};

// ffmpeg failing without a message is a failure all the same, said in one
// line after the file's name, status 1, never "saved", and nothing left:
// its status, the signal that ended it, or a file it ended well without
// writing.  Its last words are told with their control characters
// escaped.  A failure during a recording of an hour is told when it
// happens, at the next frame, not once every frame is drawn (the run is
// given far less than the hour).
TEST(e2e_recording, ffmpeg_failing_in_any_way_is_told_in_one_line)
{
    const std::string takes_every_frame = "cat >/dev/null; ";
    struct {
        const char* label;
        std::string script;
        std::string reason;
        const char* duration = "0.3";  // at 10 fps
    } const cases[] = {
        {"a status and no message", takes_every_frame + "exit 3", "ffmpeg ended with status 3"},
        {"ended by a signal", takes_every_frame + "kill -KILL $$", "ffmpeg was ended by signal 9 (Killed)"},
        {"status 0 and nothing written", takes_every_frame + "exit 0", "ffmpeg wrote nothing"},
        {"last words holding control characters",
         takes_every_frame + "printf 'clip: \\033]0;retitled\\007 \\033[2J bad\\n' >&2; exit 1",
         "clip: \\033]0;retitled\\a \\033[2J bad"},
        {"a message at once, the recording an hour long", "echo 'Unknown encoder' >&2; exit 1", "Unknown encoder",
         "3600"},
        {"a silent end at once, the recording an hour long", "exit 2", "ffmpeg ended with status 2", "3600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        scratch s;
        s.dir.file("clip.mp4", "the old bytes");
        fake_ffmpeg ffmpeg(s.dir.path, c.script);
        const std::map<std::string, std::string> before = contents(s.dir.path);
        launch l = s.run({"--record", "clip.mp4", "--duration", c.duration, "--rate", "10"});
        l.env = {ffmpeg.path_env()};
        EXPECT_TRUE(expect_exit(run_to_its_end(l), 1, "", "gyrel: cannot record \"clip.mp4\": " + c.reason + "\n"));
        EXPECT_EQ(contents(s.dir.path), before);
    }
}

// The recording's placing once ffmpeg has finished, when its directory
// was removed or made read-only meanwhile: one line naming the file and
// the reason of the placing, status 1, never "saved".  The ffmpeg here
// writes its file and waits, so that the directory is changed while the
// program waits for it.  A read-only directory holds no one back but an
// unprivileged user (nobody's run, where the tests run as root).
TEST(e2e_recording, a_placing_that_fails_at_the_end_is_told)
{
    enum class change { removed, made_read_only };
    struct {
        const char* label;
        change what;
        const char* reason;
    } const cases[] = {
        {"its directory removed", change::removed, "No such file or directory"},
        {"its directory made read-only", change::made_read_only, "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        shader_tree tree({});
        const fs::path& d = tree.dir.path;
        fs::create_directory(d / "clips");
        fs::create_directory(d / "signals");
        fs::permissions(d / "clips", fs::perms::all);
        fs::permissions(d / "signals", fs::perms::all);
        const fs::path written = d / "signals" / "written", go = d / "signals" / "go";
        fake_ffmpeg ffmpeg(d, "cat >/dev/null; echo bytes >&3; : >" + quoted(written) + "; while [ ! -e " + quoted(go)
                                  + " ]; do sleep 0.01; done");
        launch l = tree.unprivileged_launch(d);
        // an MP4, which ffmpeg finishes alone: a GIF's bytes are read back
        // (and these are no GIF)
        l.args = {"--record", "clips/clip.mp4", "--duration", "0.2", "--rate", "10"};
        l.env = {ffmpeg.path_env()};
        gyrel_process p = start_gyrel(l);
        ASSERT_TRUE(wait_until([&] { return fs::exists(written) || !gyrel_running(p); }, window_timeout_s));
        ASSERT_TRUE(fs::exists(written)) << read_file(p.err_path);
        if (c.what == change::removed)
            fs::remove(d / "clips");
        else
            fs::permissions(d / "clips", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                                             | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        std::ofstream(go.string()).put('\n');
        EXPECT_TRUE(expect_exit(wait_gyrel(p, window_timeout_s), 1, "",
                                std::string("gyrel: cannot record \"clips/clip.mp4\": ") + c.reason + "\n"));
        if (c.what == change::made_read_only) {
            EXPECT_TRUE(fs::is_empty(d / "clips")) << "the file was placed, or its temporary left";
        }
    }
}

// The saved line gives the recording's length to the millisecond, however
// short: one frame at 30 fps is 0.033 s, not 0.03; --rate 240, the
// largest, is taken.  The file holds the frames the line counts.
TEST(e2e_recording, the_saved_line_gives_the_length_to_the_millisecond)
{
    scratch s;
    struct {
        const char* duration;
        int rate;
        int frames;
        const char* seconds;
    } const cases[] = {
        {"0.02", 30, 1, "0.033"},
        {"0.005", 240, 1, "0.004"},
        {"0.05", 60, 3, "0.05"},
        {"0.1", 10, 1, "0.1"},
        {"0.25", 240, 60, "0.25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.duration) + " s at " + std::to_string(c.rate));
        const std::string name = "clip-" + std::to_string(c.rate) + "-" + c.duration + ".apng";
        run_result res = run_to_its_end(s.run({"--record", name, "--duration", c.duration, "--rate", std::to_string(c.rate)}));
        std::string line = "saved \"" + name + "\": " + std::to_string(c.frames) + (c.frames == 1 ? " frame, " : " frames, ")
                         + c.seconds + " s at " + std::to_string(c.rate) + " fps\n";
        EXPECT_TRUE(expect_exit(res, 0, line, ""));
        EXPECT_EQ(probe(s.dir.path / name)["nb_read_frames"], std::to_string(c.frames));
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
        ASSERT_EQ(signal_gyrel(p, sig), 0);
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
    auto resized = [](const char* size) {
        return std::string("gyrel: cannot record \"old.webm\": the window's size changed from 600 x 600 to ") + size
             + " during the recording\n";
    };
    struct {
        const char* label;
        act what;
        std::string err;
        int width = 0, height = 0;  // resized to
    } const cases[] = {
        {"the close request", act::close_request, closed},
        {"Escape", act::escape, closed},
        {"resized", act::resize, resized("500 x 400"), 500, 400},
        {"its width alone changed", act::resize, resized("500 x 600"), 500, 600},
        {"its height alone changed", act::resize, resized("600 x 400"), 600, 400},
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
        case act::resize: resize_window(r.dpy, r.window, c.width, c.height); break;
        }
        EXPECT_TRUE(expect_exit(wait_gyrel(r.proc, close_timeout_s), 1, "", c.err));
        EXPECT_TRUE(process_gone(ffmpeg));
        EXPECT_EQ(contents(d), before);
    }
}

}  // namespace
