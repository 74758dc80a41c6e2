// SPDX-License-Identifier: MIT
// A recording drawn in parts: --frames and --chunk, image sequences, and
// video parts joined by ffmpeg's concat demuxer.  Each frame a range or a
// chunk draws is the whole run's frame to the bit, from the clock or from
// a data file (sought, not drawn up to: the GL recorder counts the frames
// a far part draws); an image sequence is numbered by the whole timeline;
// MP4 parts joined with -c copy hold every frame and last the whole
// duration; bad ranges, patterns and streams are refused in one line and
// leave nothing; and the parts run for real under GNU parallel and a
// one-node Slurm of the test's own.  The options' syntax: the command
// line's unit test.
#include "commands.h"
#include "decoded_video.h"
#include "e2e_common.h"
#include "png_file.h"
#include "recording.h"
#include "temp_files.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int side = 600;  // the frames' size, in pixels
constexpr std::size_t frame_bytes = std::size_t(side) * side * 3;

// A working directory for the runs, with the project's shaders.
struct scratch {
    temp_dir dir;
    scratch() { fs::create_directory_symlink(fs::path(source_dir()) / "shaders", dir.path / "shaders"); }
    launch run(std::vector<std::string> args, int stdin_fd = -1) const
    {
        return launch{.args = std::move(args), .cwd = dir.path.string(), .stdin_fd = stdin_fd};
    }
    // The names in the directory but the shaders.
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (const auto& e : fs::directory_iterator(dir.path))
            if (e.path().filename() != "shaders")
                found.insert(e.path().filename().string());
        return found;
    }
};

// A PNG's pixels as RGB bytes, as decoded_frames gives a frame.
std::string png_pixels(const fs::path& file)
{
    png_picture p = read_png(file.string());
    EXPECT_TRUE(p.read) << file;
    rgb_image img = p.rgb();
    return std::string(img.rgb.begin(), img.rgb.end());
}

// ffprobe's entries for a file, as key=value lines.
std::string probe(const fs::path& file, const std::string& entries, bool count_frames = false)
{
    return run_command("ffprobe -v error " + std::string(count_frames ? "-count_frames " : "")
                           + "-select_streams v:0 -show_entries " + entries + " -of default=noprint_wrappers=1 "
                           + ::quoted(file),
                       false)
        .output;
}

// Each video packet's presentation time and whether it is a key frame, in
// the order of the file.
struct packet {
    double pts_s = NAN;
    bool key = false;
};

std::vector<packet> packets(const fs::path& file)
{
    std::vector<packet> found;
    std::istringstream lines(
        run_command("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,flags -of csv=p=0 " + ::quoted(file),
                    false)
            .output);
    for (std::string line; std::getline(lines, line);) {
        std::size_t comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        found.push_back({std::stod(line.substr(0, comma)), line.find('K', comma) != std::string::npos});
    }
    std::sort(found.begin(), found.end(), [](const packet& a, const packet& b) { return a.pts_s < b.pts_s; });
    return found;
}

// The concat demuxer's list of parts, in order, written beside them, and
// the parts joined with -c copy into joined.
void join(const fs::path& dir, const std::vector<std::string>& parts, const std::string& joined)
{
    std::string list;
    for (const std::string& p : parts)
        list += "file '" + p + "'\n";
    std::FILE* f = std::fopen((dir / "parts.txt").c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(list.c_str(), f);
    std::fclose(f);
    command_result r = run_command("cd " + ::quoted(dir) + " && ffmpeg -nostdin -v error -f concat -i parts.txt -c copy "
                                   + ::quoted(joined));
    EXPECT_EQ(r.status, 0) << r.output;
}

// The joined recording holds frames frames at rate, from 0, one every
// 1 / rate seconds, and lasts frames / rate seconds, each to within
// tolerance_s; each part started on a key frame.  ffprobe prints
// microseconds: an MP4, which counts its times in frames, is exact to its
// last digit.
void expect_whole(const fs::path& joined, int frames, int rate, const std::vector<int>& part_starts,
                  double tolerance_s = 1e-6)
{
    // The stream's duration where the container keeps one (MP4), else the
    // file's (WebM): the first that is a number.
    std::string stream = probe(joined, "stream=nb_read_frames,duration:format=duration", true);
    EXPECT_NE(stream.find("nb_read_frames=" + std::to_string(frames) + "\n"), std::string::npos) << stream;
    double duration = NAN;
    for (std::size_t at = stream.find("duration="); at != std::string::npos && std::isnan(duration);
         at = stream.find("duration=", at + 1))
        if (std::isdigit(static_cast<unsigned char>(stream[at + 9])))
            duration = std::stod(stream.substr(at + 9));
    EXPECT_NEAR(duration, double(frames) / rate, tolerance_s) << stream;
    std::vector<packet> p = packets(joined);
    ASSERT_EQ(p.size(), std::size_t(frames));
    for (int k = 0; k < frames; ++k)
        EXPECT_NEAR(p[k].pts_s, double(k) / rate, tolerance_s) << "frame " << k;
    for (int start : part_starts)
        EXPECT_TRUE(p[start].key) << "the part from frame " << start << " does not start on a key frame";
}

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A part of the timeline, and the frames it must draw.
struct part {
    std::vector<std::string> args;
    std::vector<int> frames;
};

// A run of the whole timeline, and of parts of it, all the same recording.
struct cut_case {
    const char* label;
    std::vector<std::string> recording;  // the options every run shares
    std::string data;                    // the data file's bytes; none: the clock drives
    long long stdin_offset = -1;         // from 0: the data file is standard input, left there
    std::vector<part> parts;
};

// Opens the data file as standard input left at offset, for one run.
int stdin_at(const fs::path& file, long long offset)
{
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(lseek(fd, off_t(offset), SEEK_SET), off_t(offset));
    return fd;
}

// Every frame each part draws is the whole run's frame of the same index,
// to the bit; each part draws exactly its frames, named by their index on
// the whole timeline.
void expect_parts_are_the_whole(const cut_case& c)
{
    SCOPED_TRACE(c.label);
    scratch s;
    std::vector<std::string> data_args;
    fs::path data = s.dir.path / "data";
    if (!c.data.empty() || c.stdin_offset >= 0) {
        std::FILE* f = std::fopen(data.c_str(), "wb");
        std::fwrite(c.data.data(), 1, c.data.size(), f);
        std::fclose(f);
        data_args = {c.stdin_offset >= 0 ? "-" : "data"};
    }
    auto run = [&](const std::vector<std::string>& args) {
        int fd = c.stdin_offset >= 0 ? stdin_at(data, c.stdin_offset) : -1;
        run_result res = run_to_its_end(s.run(with(with(args, c.recording), data_args), fd));
        if (fd >= 0)
            close(fd);
        return res;
    };
    run_result whole = run({"--record", "whole.apng"});
    ASSERT_TRUE(expect_exit(whole, 0, whole.out, ""));
    std::vector<std::string> frames = decoded_frames(s.dir.path / "whole.apng");
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
        const part& p = c.parts[i];
        std::string dir = "part" + std::to_string(i);
        fs::create_directory(s.dir.path / dir);
        run_result res = run(with({"--record", dir + "/%02d.png"}, p.args));
        EXPECT_TRUE(expect_exit(res, 0, res.out, ""));
        std::set<std::string> expected;
        for (int k : p.frames) {
            char name[16];
            std::snprintf(name, sizeof name, "%02d.png", k);
            expected.insert(name);
            SCOPED_TRACE(dir + "/" + name);
            ASSERT_LT(std::size_t(k), frames.size());
            EXPECT_TRUE(same_frame(png_pixels(s.dir.path / dir / name), frames[std::size_t(k)]));
        }
        std::set<std::string> found;
        for (const auto& e : fs::directory_iterator(s.dir.path / dir))
            found.insert(e.path().filename().string());
        EXPECT_EQ(found, expected) << dir;
    }
}

// 12 frames at 10 fps; parts taken by each form of --frames and --chunk.
const std::vector<part> parts_of_twelve = {
    {{"--frames", "4"}, {0, 1, 2, 3}},
    {{"--frames", "5-8"}, {5, 6, 7, 8}},
    {{"--chunk", "3/3"}, {8, 9, 10, 11}},
    // frames 2 to 10 in four parts of 2 or 3: the second is 4 and 5
    {{"--frames", "2-10", "--chunk", "2/4"}, {4, 5}},
    {{"--frames", "10-"}, {10, 11}},
};
const std::vector<std::string> twelve_frames = {"--duration", "1.2", "--rate", "10"};

TEST(e2e_ranges, each_frame_of_a_part_of_the_clock_is_the_whole_runs)
{
    for (const cut_case& c : {
             cut_case{"the clock from 0", twelve_frames, "", -1, parts_of_twelve},
             cut_case{"the clock from 7.65 s", with(twelve_frames, {"--at", "7.65"}), "", -1, parts_of_twelve},
         })
        expect_parts_are_the_whole(c);
}

TEST(e2e_ranges, each_frame_of_a_part_of_a_data_file_is_the_whole_runs)
{
    for (const cut_case& c : {
             // passes of three updates, the last short by one byte, which
             // keeps the byte of the read before it
             cut_case{"seven bytes from 0", twelve_frames, "\x10\x31\x52\x73\x94\xb5\xd6", -1, parts_of_twelve},
             // passes of four updates, the last reading nothing
             cut_case{"nine bytes from 0.35 s", with(twelve_frames, {"--at", "0.35"}),
                      "\x01\x23\x45\x67\x89\xab\xcd\xef\x0f", -1, parts_of_twelve},
             // the first pass from offset 2, every later one from 0
             cut_case{"standard input left at offset 2 of eight bytes", twelve_frames,
                      "\x7f\x00\x40\xc0\x20\xe0\x60\xa0", 2, parts_of_twelve},
         })
        expect_parts_are_the_whole(c);
}

// A part far into a long recording of a data file reads the file from
// where the frames before it would have left it, without drawing them:
// under the GL recorder, its dispatches are the frames it keeps, and the
// first frame a window shows before them.
TEST(e2e_ranges, a_far_part_of_a_data_file_draws_no_frame_before_it)
{
    scratch s;
    std::FILE* f = std::fopen((s.dir.path / "data").c_str(), "wb");
    for (int i = 0; i < 1000; ++i)
        std::fputc((i * 37) & 0xFF, f);
    std::fclose(f);
    temp_file record;
    launch l = s.run({"--record", "far%d.png", "--duration", "36000", "--rate", "30", "--frames", "999998-999999", "data"});
    l.env = recorder_env(GYREL_RECORDER, record.path);
    run_result res = run_to_its_end(l);
    EXPECT_TRUE(expect_exit(res, 0, res.out, ""));
    EXPECT_EQ(s.names(), (std::set<std::string>{"data", "far999998.png", "far999999.png"}));
    EXPECT_EQ(count_dispatches(record.path), 3u) << "frames drawn for a part of two, in a window";
}

// Three MP4 parts joined by the concat demuxer without encoding again
// hold every frame of the recording, each at its moment, and last its
// whole duration; frame k of the joined file is frame k of the whole run
// (nearer it than any other frame: the video is lossy).
TEST(e2e_ranges, three_mp4_parts_joined_hold_every_frame_and_last_the_whole_duration)
{
    scratch s;
    // 31 frames: parts of 10, 10 and 11
    const std::vector<std::string> recording = {"--duration", "1.0333", "--rate", "30"};
    run_result whole = run_to_its_end(s.run(with({"--record", "whole.apng"}, recording)));
    ASSERT_TRUE(expect_exit(whole, 0, whole.out, ""));
    std::vector<std::string> parts;
    for (int k = 1; k <= 3; ++k) {
        std::string name = "part-" + std::to_string(k) + ".mp4";
        run_result res = run_to_its_end(s.run(with({"--record", name, "--chunk", std::to_string(k) + "/3"}, recording)));
        EXPECT_TRUE(expect_exit(res, 0, res.out, ""));
        // each part's times start at 0
        std::vector<packet> p = packets(s.dir.path / name);
        ASSERT_FALSE(p.empty()) << name;
        EXPECT_EQ(p.front().pts_s, 0.0) << name;
        // and its recipe names its frames
        std::string frames = k == 1 ? "0-9" : k == 2 ? "10-19" : "20-30";
        EXPECT_EQ(run_command("ffprobe -v error -show_entries format_tags=comment -of default=nw=1:nk=1 "
                              + ::quoted(s.dir.path / name), false).output,
                  "frames " + frames + " of a recording of 31: the clock from 0 s, 1.0333 s at 30 fps; made again by:"
                  " gyrel --headless --record=again.mp4 --at=0 --duration=1.0333 --rate=30 --frames=" + frames + "\n")
            << name;
        parts.push_back(name);
    }
    join(s.dir.path, parts, "joined.mp4");
    expect_whole(s.dir.path / "joined.mp4", 31, 30, {0, 10, 20});

    std::vector<std::string> lossless = decoded_frames(s.dir.path / "whole.apng");
    std::vector<std::string> joined = decoded_frames(s.dir.path / "joined.mp4");
    ASSERT_EQ(joined.size(), lossless.size());
    auto distance = [](const std::string& a, const std::string& b) {
        long long sum = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            sum += std::abs(int(std::uint8_t(a[i])) - int(std::uint8_t(b[i])));
        return sum;
    };
    for (std::size_t k = 0; k < joined.size(); ++k) {
        std::size_t nearest = 0;
        for (std::size_t j = 1; j < lossless.size(); ++j)
            if (distance(joined[k], lossless[j]) < distance(joined[k], lossless[nearest]))
                nearest = j;
        EXPECT_EQ(nearest, k) << "frame " << k << " of the joined file";
    }
}

// WebM parts join the same way; WebM counts its times in milliseconds, so
// that each part may add or lose one.
TEST(e2e_ranges, three_webm_parts_joined_hold_every_frame)
{
    scratch s;
    const std::vector<std::string> recording = {"--duration", "1.0333", "--rate", "30"};
    std::vector<std::string> parts;
    for (int k = 1; k <= 3; ++k) {
        std::string name = "part-" + std::to_string(k) + ".webm";
        run_result res = run_to_its_end(s.run(with({"--record", name, "--chunk", std::to_string(k) + "/3"}, recording)));
        EXPECT_TRUE(expect_exit(res, 0, res.out, ""));
        parts.push_back(name);
    }
    join(s.dir.path, parts, "joined.webm");
    expect_whole(s.dir.path / "joined.webm", 31, 30, {0, 10, 20}, 3 * 0.001);
}

// An image sequence is named by each frame's index on the whole timeline,
// whichever part draws it, in PNG and in SVG; each file's recipe names
// its frame and how to make it again.
TEST(e2e_ranges, an_image_sequence_is_named_by_the_whole_timeline)
{
    scratch s;
    struct {
        std::vector<std::string> args;
        std::set<std::string> names;
        std::string saved;
    } const cases[] = {
        {{"--record", "f%03d.png", "--duration", "2", "--rate", "10", "--frames", "8-10"},
         {"f008.png", "f009.png", "f010.png"},
         "saved \"f%03d.png\": 3 frames, \"f008.png\" to \"f010.png\", at 10 fps\n"},
        {{"--record", "g%d.svg", "--duration", "0.4", "--rate", "10", "--chunk", "2/2"},
         {"g2.svg", "g3.svg"},
         "saved \"g%d.svg\": 2 frames, \"g2.svg\" to \"g3.svg\", at 10 fps\n"},
        {{"--record", "h-%%-%d.png", "--duration", "0.2", "--rate", "10"},
         {"h-%-0.png", "h-%-1.png"},
         "saved \"h-%%-%d.png\": 2 frames, \"h-%-0.png\" to \"h-%-1.png\", at 10 fps\n"},
        // a picture's name without a number keeps a recording of one frame
        {{"--record", "one.png", "--duration", "2", "--rate", "10", "--frames", "13-13"},
         {"one.png"},
         "saved \"one.png\": 1 frame, at 10 fps\n"},
    };
    for (const auto& c : cases) {
        scratch one;
        EXPECT_TRUE(expect_exit(run_to_its_end(one.run(c.args)), 0, c.saved, "")) << c.args[1];
        EXPECT_EQ(one.names(), c.names) << c.args[1];
    }
    // The recipe of frame 9, at 0.9 s, is the snapshot at that moment.
    run_result res = run_to_its_end(s.run({"--record", "r%d.png", "--duration", "2", "--rate", "10", "--frames", "9-9"}));
    ASSERT_TRUE(expect_exit(res, 0, res.out, ""));
    std::string recipe = read_png((s.dir.path / "r9.png").string()).text("Description");
    EXPECT_NE(recipe.find("frame 9 of "), std::string::npos) << recipe;
    EXPECT_NE(recipe.find("gyrel --headless --snapshot=again.png --at=0.9"), std::string::npos) << recipe;
}

// A frame that cannot be saved ends the run: one line naming it, status
// 1, the frames before it saved whole, none after it written.
TEST(e2e_ranges, a_sequence_frame_that_cannot_be_saved_ends_the_run)
{
    scratch s;
    fs::create_directory(s.dir.path / "f3.png");
    run_result res = run_to_its_end(s.run({"--record", "f%d.png", "--duration", "0.6", "--rate", "10", "--headless"}));
    EXPECT_TRUE(expect_exit(res, 1, "", "gyrel: cannot record \"f%d.png\": frame 3 as \"f3.png\": Is a directory\n"));
    EXPECT_EQ(s.names(), (std::set<std::string>{"f0.png", "f1.png", "f2.png", "f3.png"}));
    for (const char* name : {"f0.png", "f1.png", "f2.png"})
        EXPECT_EQ(png_pixels(s.dir.path / name).size(), frame_bytes) << name << " is not a whole frame";
    EXPECT_TRUE(fs::is_directory(s.dir.path / "f3.png"));
}

// Frames whose files are FIFOs are written as their reader takes them:
// while a reader holds the writing back, the frames wait for it, and
// none is dropped; each arrives whole, in order, the frame of its moment.
TEST(e2e_ranges, a_slow_reader_holds_a_sequence_back_and_loses_no_frame)
{
    scratch s;
    const std::vector<std::string> four_frames = {"--duration", "0.4", "--rate", "10", "--headless"};
    run_result whole = run_to_its_end(s.run(with({"--record", "whole.apng"}, four_frames)));
    ASSERT_TRUE(expect_exit(whole, 0, whole.out, ""));
    std::vector<std::string> frames = decoded_frames(s.dir.path / "whole.apng");
    ASSERT_EQ(frames.size(), 4u);

    // Each FIFO opened for reading first, so that the program's writer
    // finds a reader, with the smallest pipe: a frame's PNG fills it
    // many times over, and its writer waits for every read.
    std::vector<int> readers;
    for (int k = 0; k < 4; ++k) {
        fs::path fifo = s.dir.path / ("f" + std::to_string(k) + ".png");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        fcntl(fd, F_SETPIPE_SZ, 4096);
        readers.push_back(fd);
    }
    gyrel_process p = start_gyrel(s.run(with({"--record", "f%d.png"}, four_frames)));
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        // Read a small piece at a time until the writer has closed its end
        // after writing (read gives 0 without a writer, before it opens
        // the FIFO as after it closes it).
        std::string png;
        bool closed = false;
        EXPECT_TRUE(wait_until(
            [&] {
                char piece[512];
                ssize_t n = read(readers[std::size_t(k)], piece, sizeof piece);
                if (n > 0)
                    png.append(piece, std::size_t(n));
                closed = n == 0 && !png.empty();
                return closed;
            },
            window_timeout_s, 0.001));
        fs::path copy = s.dir.path / ("copy" + std::to_string(k) + ".png");
        std::FILE* f = std::fopen(copy.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
        EXPECT_TRUE(same_frame(png_pixels(copy), frames[std::size_t(k)]));
        close(readers[std::size_t(k)]);
    }
    EXPECT_TRUE(expect_exit(wait_gyrel(p, close_timeout_s), 0,
                            "saved \"f%d.png\": 4 frames, \"f0.png\" to \"f3.png\", at 10 fps\n", ""));
}

// On a terminal the progress line counts the part's frames, from its
// first to its last, as does the line that says it is saved.
TEST(e2e_ranges, progress_counts_the_parts_frames)
{
    scratch s;
    // script gives the program a pseudo-terminal for all three streams, and
    // writes what it showed there on its own standard output.
    std::string command = ::quoted(fs::path(gyrel_binary())) + " --record part.gif --duration 1 --rate 10 --chunk 2/2";
    run_result res = run_to_its_end(launch{.args = {"-qfec", command, "/dev/null"}, .cwd = s.dir.path.string(),
                                           .binary = "/usr/bin/script"});
    ASSERT_TRUE(expect_exit(res, 0, res.out, ""));
    EXPECT_NE(res.out.find("gyrel: recording \"part.gif\": frame 1 of 5 (20%)"), std::string::npos) << res.out;
    EXPECT_NE(res.out.find("gyrel: recording \"part.gif\": frame 5 of 5 (100%), 0 s left"), std::string::npos)
        << res.out;
    EXPECT_EQ(res.out.find(" of 10 "), std::string::npos) << res.out;
    EXPECT_NE(res.out.find("saved \"part.gif\": 5 frames, 0.5 s at 10 fps"), std::string::npos) << res.out;
}

// Each refusal is one line and status 1, before any window, and leaves
// the directory as it was.
TEST(e2e_ranges, bad_ranges_patterns_and_streams_are_refused)
{
    scratch s;
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    std::string fifo = (s.dir.path / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::string> twelve = {"--duration", "1.2", "--rate", "10"};
    struct {
        std::vector<std::string> args;
        std::string err;
        int stdin_fd = -1;
    } const cases[] = {
        {with({"--record", "x.mp4", "--frames", "0-12"}, twelve),
         "gyrel: invalid --frames: past the end of the recording, whose last frame is 11\n"},
        {with({"--record", "x.mp4", "--chunk", "13/13"}, twelve),
         "gyrel: invalid --chunk: 13 parts of 12 frames leave some empty\n"},
        {with({"--record", "x.mp4", "--frames", "10-11", "--chunk", "1/3"}, twelve),
         "gyrel: invalid --chunk: 3 parts of 2 frames leave some empty\n"},
        // streams
        {with({"--record", "x.mp4", "--frames", "0-1", "-"}, twelve),
         "gyrel: cannot draw a part of a recording from data file \"-\": it is a stream, whose bytes depend on "
         "when they arrive\n",
         fds[0]},
        {with({"--record", "x.mp4", "--chunk", "1/2", fifo}, twelve),
         "gyrel: cannot draw a part of a recording from data file \"" + fifo
             + "\": it is a stream, whose bytes depend on when they arrive\n"},
        {with({"--record", "x.mp4", "--frames", "3", "/dev/zero"}, twelve),
         "gyrel: cannot draw a part of a recording from data file \"/dev/zero\": it is a stream, whose bytes "
         "depend on when they arrive\n"},
        // names
        {with({"--record", "100%.png"}, twelve),
         "gyrel: cannot record \"100%.png\": a % in an image sequence's name must be its one %d or %0Nd (%% for a "
         "percent sign)\n"},
        {with({"--record", "f%d-%d.png"}, twelve),
         "gyrel: cannot record \"f%d-%d.png\": a % in an image sequence's name must be its one %d or %0Nd (%% for "
         "a percent sign)\n"},
        {with({"--record", "f%s.svg"}, twelve),
         "gyrel: cannot record \"f%s.svg\": a % in an image sequence's name must be its one %d or %0Nd (%% for a "
         "percent sign)\n"},
        {with({"--record", "run%d/../f.png"}, twelve),
         "gyrel: cannot record \"run%d/../f.png\": the frame number must be in the file's name, not in a "
         "directory's\n"},
        {with({"--record", "f.png"}, twelve),
         "gyrel: cannot record \"f.png\": its 12 frames would overwrite one another; put %d or %0Nd in the name "
         "for a file a frame\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        EXPECT_TRUE(expect_exit(run_to_its_end(s.run(c.args, c.stdin_fd)), 1, "", c.err));
        EXPECT_EQ(s.names(), (std::set<std::string>{"fifo"}));
    }
    close(fds[0]);
    close(fds[1]);
}

// GNU parallel (Debian's parallel) draws three parts side by side, as the
// docs tell users to; they join into the whole.
TEST(e2e_ranges, gnu_parallel_draws_parts_that_join_into_the_whole)
{
    if (!have_command("parallel"))
        GTEST_FAIL() << "GNU parallel is not installed (scripts/setup installs the package parallel)";
    scratch s;
    command_result r = run_command("cd " + ::quoted(s.dir.path) + " && parallel --will-cite --jobs 3 --halt now,fail=1 "
                                   + ::quoted(gyrel_binary())
                                   + " --headless --duration 1 --rate 30 --chunk {}/3 --record part-{}.mp4 ::: 1 2 3");
    ASSERT_EQ(r.status, 0) << r.output;
    join(s.dir.path, {"part-1.mp4", "part-2.mp4", "part-3.mp4"}, "joined.mp4");
    expect_whole(s.dir.path / "joined.mp4", 30, 30, {0, 10, 20});
}

// --- a one-node Slurm of the test's own --------------------------------------

// A TCP port on the loopback free now, for a daemon to take.
int free_port()
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

// munged, slurmctld and slurmd, started in dir with a configuration of one
// node (this machine, on the loopback) and one partition, ended with the
// object.
struct one_node_slurm {
    fs::path dir;
    std::string conf;
    std::vector<gyrel_process> daemons;

    explicit one_node_slurm(const fs::path& d) : dir(d)
    {
        for (const char* sub : {"munge", "state", "spool"})
            fs::create_directory(dir / sub);
        fs::permissions(dir / "munge", fs::perms::owner_all);
        char host[256] = "";
        gethostname(host, sizeof host - 1);
        std::string name = std::string(host).substr(0, std::string(host).find('.'));
        conf = (dir / "slurm.conf").string();
        std::string d_s = dir.string();
        std::string text = "ClusterName=gyreltest\nSlurmctldHost=" + name + "(127.0.0.1)\n"
                           "SlurmctldPort=" + std::to_string(free_port()) + "\nSlurmdPort=" + std::to_string(free_port()) + "\n"
                           "SlurmUser=root\nSlurmdUser=root\nAuthType=auth/munge\nCredType=cred/munge\n"
                           "AuthInfo=socket=" + d_s + "/munge/socket\n"
                           "StateSaveLocation=" + d_s + "/state\nSlurmdSpoolDir=" + d_s + "/spool\n"
                           "SlurmctldPidFile=" + d_s + "/slurmctld.pid\nSlurmdPidFile=" + d_s + "/slurmd.pid\n"
                           "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\nJobAcctGatherType=jobacct_gather/none\n"
                           "AccountingStorageType=accounting_storage/none\nJobCompType=jobcomp/none\nMpiDefault=none\n"
                           "SelectType=select/cons_tres\nSelectTypeParameters=CR_Core\nReturnToService=2\n"
                           "SchedulerType=sched/builtin\n"
                           "NodeName=" + name + " NodeAddr=127.0.0.1 CPUs=" + std::to_string(sysconf(_SC_NPROCESSORS_ONLN))
                           + " State=UNKNOWN\nPartitionName=test Nodes=" + name + " Default=YES MaxTime=INFINITE State=UP\n";
        std::FILE* f = std::fopen(conf.c_str(), "w");
        std::fputs(text.c_str(), f);
        std::fclose(f);
        const std::vector<std::string> env = {"SLURM_CONF=" + conf};
        run_command("mungekey --create --force --keyfile=" + ::quoted(dir / "munge" / "key"));
        daemons.push_back(start_gyrel(launch{.args = {"-F", "-f", "--socket=" + d_s + "/munge/socket",
                                                      "--key-file=" + d_s + "/munge/key", "--pid-file=" + d_s + "/munge/pid",
                                                      "--log-file=" + d_s + "/munge/log", "--seed-file=" + d_s + "/munge/seed"},
                                             .cwd = d_s, .binary = "/usr/sbin/munged"}));
        wait_until([&] { return fs::exists(dir / "munge" / "socket"); }, 10);
        daemons.push_back(start_gyrel(launch{.args = {"-D", "-i"}, .cwd = d_s, .env = env, .binary = "/usr/sbin/slurmctld"}));
        daemons.push_back(start_gyrel(launch{.args = {"-D"}, .cwd = d_s, .env = env, .binary = "/usr/sbin/slurmd"}));
    }
    ~one_node_slurm()
    {
        for (auto d = daemons.rbegin(); d != daemons.rend(); ++d)
            kill_gyrel(*d);
    }
    // The node is up and takes jobs.
    bool ready()
    {
        return wait_until(
            [&] {
                command_result r = run_command("SLURM_CONF=" + ::quoted(conf) + " sinfo --noheader --format=%t", false);
                return r.status == 0 && r.output.rfind("idle", 0) == 0;
            },
            60, 0.5);
    }
    command_result run(const std::string& command) { return run_command("SLURM_CONF=" + ::quoted(conf) + " " + command); }
};

// A job array of three tasks, declared from 0 as a Kubernetes index is,
// K = SLURM_ARRAY_TASK_ID - SLURM_ARRAY_TASK_MIN + 1 as the docs say, each
// draws its part; they join into the whole.  Slurm's daemons run as root:
// without root, or without the packages, there is no Slurm to run.
TEST(e2e_ranges, a_slurm_job_array_draws_parts_that_join_into_the_whole)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "Slurm's daemons run as root, and these tests do not";
    for (const char* p : {"/usr/sbin/munged", "/usr/sbin/slurmctld", "/usr/sbin/slurmd"})
        if (access(p, X_OK) != 0)
            GTEST_FAIL() << p << " is missing (scripts/setup installs the packages slurm-wlm and munge)";
    scratch s;
    fs::create_directory(s.dir.path / "slurm");
    one_node_slurm slurm(s.dir.path / "slurm");
    ASSERT_TRUE(slurm.ready()) << read_file(s.dir.path / "slurm" / "slurm.conf");
    std::string script = "#!/bin/sh\n"
                         "#SBATCH --array=0-2\n"
                         "#SBATCH --output=part-%a.log\n"
                         "set -e\n"
                         "k=$((SLURM_ARRAY_TASK_ID - SLURM_ARRAY_TASK_MIN + 1))\n"
                         "n=$SLURM_ARRAY_TASK_COUNT\n"
                         "exec " + ::quoted(gyrel_binary()) + " --headless --duration 1 --rate 30 --chunk \"$k/$n\" "
                         "--record \"part-$k.mp4\"\n";
    std::FILE* f = std::fopen((s.dir.path / "parts.sh").c_str(), "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
    command_result r = slurm.run("timeout 240 sbatch --wait --chdir=" + ::quoted(s.dir.path) + " " + ::quoted(s.dir.path / "parts.sh"));
    ASSERT_EQ(r.status, 0) << r.output << read_file(s.dir.path / "part-0.log") << read_file(s.dir.path / "part-1.log")
                           << read_file(s.dir.path / "part-2.log");
    join(s.dir.path, {"part-1.mp4", "part-2.mp4", "part-3.mp4"}, "joined.mp4");
    expect_whole(s.dir.path / "joined.mp4", 30, 30, {0, 10, 20});
}

}  // namespace
