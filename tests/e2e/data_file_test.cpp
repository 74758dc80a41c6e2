// SPDX-License-Identifier: MIT
// The data file, through the real program: any file runs, and one that
// cannot be opened is named in one line; a file is read three bytes a
// frame and started over at its end; a stream that cannot be rewound
// (a pipe, a FIFO, a terminal, a character device) is read as its bytes
// arrive: a silent or absent writer never holds start-up, a frame or the
// close request, and the bytes that do arrive reach the curve in order, at
// most three a frame.  Most cases run the program under the uniform
// recorder, whose dispatch lines are its frames.  A data file named where
// the installed program's user stands: tests/install/install_test.cpp.
#include "commands.h"
#include "e2e_common.h"
#include "frame_shape.h"
#include "recording.h"
#include "temp_files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using bytes = std::vector<std::uint8_t>;

// A new FIFO called name in dir.
std::string make_fifo(const temp_dir& dir, const char* name)
{
    std::string path = dir.path / name;
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path << ": " << std::strerror(errno);
    return path;
}

// Descriptors the test holds while the program runs, closed afterwards.
struct held_fds {
    std::vector<int> fds;

    int add(int fd)
    {
        EXPECT_GE(fd, 0) << std::strerror(errno);
        fds.push_back(fd);
        return fd;
    }
    // Closes fd at once: its writer goes away while the program runs.
    void close_now(int fd)
    {
        close(fd);
        std::erase(fds, fd);
    }
    ~held_fds()
    {
        for (int fd : fds)
            close(fd);
    }
};

void write_all(int fd, const bytes& b)
{
    EXPECT_EQ(write(fd, b.data(), b.size()), ssize_t(b.size())) << std::strerror(errno);
}

// A pipe whose both ends stay in the test (close-on-exec): the program gets
// its read end as standard input and never holds the write end itself.
std::array<int, 2> make_pipe(int flags = 0)
{
    int p[2] = {-1, -1};
    EXPECT_EQ(pipe2(p, O_CLOEXEC | flags), 0) << std::strerror(errno);
    return {p[0], p[1]};
}

// gyrel with one data file, under the recorder.
struct recorded_gyrel {
    running_gyrel r;
    temp_file record;

    std::size_t frames() const { return count_dispatches(record.path); }
};

// Starts g on data_file, its standard input stdin_fd when given, and waits
// for its window.
::testing::AssertionResult start_recorded(recorded_gyrel& g, const std::string& data_file, int stdin_fd = -1)
{
    return start_with_window(
        g.r, launch{.args = {data_file}, .env = recorder_env(GYREL_RECORDER, g.record.path), .stdin_fd = stdin_fd});
}

// Waits until the program has made n frames in all; false when its frames
// stop short of that (a frame held in a read, or the program gone).
bool wait_for_frames(const recorded_gyrel& g, std::size_t n)
{
    return wait_for_dispatches(g.r.proc, g.record.path, n);
}

// Sends the close request; the program must end at once, silently, with
// status 0.  Gives the shape of each of its frames.
std::vector<frame_shape> shapes_until_close(recorded_gyrel& g)
{
    EXPECT_TRUE(expect_exit(close_gyrel(g.r), 0, "", ""));
    recording rec;
    read_record(g.record.path, &rec);
    std::vector<frame_shape> shapes;
    for (const frame_uniforms& f : rec.frames)
        shapes.push_back(shape_of(f));
    return shapes;
}

// Consecutive repeats merged: the shapes in the order they were shown.
std::vector<frame_shape> distinct_in_order(const std::vector<frame_shape>& all)
{
    std::vector<frame_shape> out;
    for (const frame_shape& s : all)
        if (out.empty() || !(out.back() == s))
            out.push_back(s);
    return out;
}

// Model of the reading of a stream: each update takes what has arrived of
// the bytes that complete the current three, the stream's k-th byte going
// to index k % 3; the other bytes keep their values.
struct stream_model {
    byte_triple data{0, 0, 0};
    std::size_t next = 0;

    // The bytes after each update that takes some of chunk, sent whole
    // once the previous chunk has been taken.
    std::vector<byte_triple> take(const bytes& chunk)
    {
        std::vector<byte_triple> states;
        for (std::size_t i = 0; i < chunk.size();) {
            std::size_t n = std::min(chunk.size() - i, 3 - next);
            for (std::size_t k = 0; k < n; ++k)
                data[next + k] = chunk[i + k];
            i += n;
            next = (next + n) % 3;
            states.push_back(data);
        }
        return states;
    }
};

// One write by the test, and the bytes the program's end of the stream
// then has to read (none while a terminal's line is not ended).
struct step {
    bytes written;
    bytes delivered;
};

// Writes each step to the writer's end fd once the frames have taken the
// step before, then closes fd (the writer goes: gone_label says how).  The
// frames must show, in order, the initial shape, that of zero bytes (the
// first update finds nothing), then the shape after each update that takes
// some of the delivered bytes, each held until the next bytes come, and
// hold the last once the writer has gone.  Gives the model after the last
// step.
stream_model expect_steps_shown(recorded_gyrel& g, held_fds& held, int fd, const std::vector<step>& steps,
                                const char* gone_label)
{
    stream_model model;
    std::vector<frame_shape> expected{initial_frame, file_frame(model.data)};
    EXPECT_TRUE(wait_for_frames(g, 2));
    for (const step& st : steps) {
        write_all(fd, st.written);
        std::size_t written_at = g.frames();
        auto states = model.take(st.delivered);
        for (const auto& b : states)
            expected.push_back(file_frame(b));
        // Its last update comes within states.size() frames of the write,
        // shown by the frame after it; three more frames hold it (or show
        // that nothing came).
        EXPECT_TRUE(wait_for_frames(g, written_at + states.size() + 4)) << "frames stopped at " << g.frames();
    }
    held.close_now(fd);
    EXPECT_TRUE(wait_for_frames(g, g.frames() + 4)) << "frames stopped at " << g.frames() << " " << gone_label;
    EXPECT_TRUE(same_sequence(distinct_in_order(shapes_until_close(g)), distinct_in_order(expected)));
    return model;
}

// name as the message shows it: in double quotes, and written in C's
// escapes when it holds a control character.
std::string open_error(const std::string& shown_name, const char* reason)
{
    return "gyrel: failed to open data file \"" + shown_name + "\": " + reason + "\n";
}

// Whatever file gyrel is pointed at, it either runs and closes with status
// 0, or says why not with status 1: never a crash or a hang.
TEST(e2e_data_file, any_file_runs_and_one_that_cannot_be_opened_is_named)
{
    temp_dir s;
    std::string large = (s.path / "large").string();
    {
        // 48 MiB of varied bytes: the file is read three bytes a frame, never whole
        std::ofstream out(large, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = char(i * 2654435761u >> 13);
        for (int i = 0; i < 48; ++i)
            out << block;
    }
    struct {
        const char* label;
        std::string path;
        std::string err = "";  // empty: it runs until the close request
    } const cases[] = {
        {"missing", (s.path / "missing").string(),
         open_error((s.path / "missing").string(), "No such file or directory")},
        {"a directory", s.path.string(), open_error(s.path.string(), "Is a directory")},
        {"empty", s.file("empty", "")},
        {"one byte", s.file("one", "\x40")},
        {"two bytes", s.file("two", "\x40\x41")},
        {"a multiple of 3", s.file("six", "abcdef")},
        {"large", large},
        {"a device that never ends", "/dev/zero"},
        {"a device that is always empty", "/dev/null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.err.empty())
            expect_runs_then_closes_cleanly(launch{.args = {c.path}});
        else
            EXPECT_TRUE(expect_exit(run_to_its_end(launch{.args = {c.path}}), 1, "", c.err));
    }
}

// What the file-driven update must produce, from a model of the stream:
// a short read changes only the bytes it delivers and sets end of file;
// the following update rewinds before it reads.
std::vector<byte_triple> expected_bytes(const std::vector<std::uint8_t>& file, std::size_t updates)
{
    std::vector<byte_triple> out;
    byte_triple buf{0, 0, 0};
    std::size_t pos = 0;
    bool eof = false;
    for (std::size_t u = 0; u < updates; ++u) {
        if (eof) {
            pos = 0;
            eof = false;
        }
        std::size_t n = std::min<std::size_t>(3, file.size() - pos);
        for (std::size_t i = 0; i < n; ++i)
            buf[i] = file[pos + i];
        pos += n;
        eof = n < 3;
        out.push_back(buf);
    }
    return out;
}

// Each frame's parameters, recorded on the real driver, against the
// written constants and the model of the file's reading above.
TEST(e2e_data_file, a_file_is_read_three_bytes_a_frame_and_started_over)
{
    // Three zero bytes: big_r sinv(0) * 0.5, small_r cosv(0) * 0.5 and d
    // (sinv(0) * cosv(0)) * 0.5, exactly +0, 0.5 and +0: a circle.
    constexpr frame_shape circle{.big_r = 0.0f, .small_r = 0.5f, .d = 0.0f};
    struct {
        const char* label;
        std::vector<std::uint8_t> bytes;
        // the first frames, fixed by the written constants alone; every
        // frame after the first also follows the model of the stream
        std::vector<frame_shape> first_frames;
    } const cases[] = {
        {"three zero bytes", {0, 0, 0}, {initial_frame, circle}},
        {"length a multiple of 3: one update a pass reads nothing", {1, 2, 3, 4, 5, 6}, {initial_frame}},
        {"length 7: the last read delivers one byte", {1, 2, 3, 4, 5, 6, 7}, {initial_frame}},
        {"length 8: the last read delivers two bytes", {10, 20, 30, 40, 50, 60, 70, 80}, {initial_frame}},
        {"one byte 0x40", {0x40}, {initial_frame}},
        {"empty: zero bytes throughout", {}, {initial_frame}},
        {"signed bytes", {0x80, 0xFF, 0x7F, 0x81}, {initial_frame}},
    };
    constexpr std::size_t n_frames = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        temp_file data(std::string(c.bytes.begin(), c.bytes.end()));
        recording rec = record_run({data.path}, n_frames, GYREL_RECORDER);
        EXPECT_TRUE(expect_exit(rec.result, 0, "", ""));
        const std::vector<frame_uniforms>& frames = rec.frames;
        ASSERT_GE(frames.size(), c.first_frames.size());
        for (std::size_t k = 0; k < c.first_frames.size(); ++k)
            EXPECT_TRUE(shows(frames[k], c.first_frames[k])) << "frame " << k;
        auto expected = expected_bytes(c.bytes, frames.size() - 1);
        for (std::size_t k = 1; k < frames.size(); ++k)
            EXPECT_TRUE(shows(frames[k], file_frame(expected[k - 1]))) << "frame " << k;
    }
}

// A block device is a file, not a stream: read three bytes a frame and
// started over at its end.  A loop device of 512 bytes (the smallest)
// reaches its end after 171 updates, the last delivering two bytes.
TEST(e2e_data_file, a_block_device_is_read_as_a_file_that_starts_over)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a loop device, the block device of this test, can only be made by root";
    bytes contents(512);
    for (std::size_t i = 0; i < contents.size(); ++i)
        contents[i] = std::uint8_t(i * 37 + 11);
    temp_file image(std::string(contents.begin(), contents.end()));
    command_result made = run_command("losetup --find --show " + quoted(std::filesystem::path(image.path)));
    if (made.status != 0)
        GTEST_SKIP() << "no loop device can be made here: " << made.output;
    struct detached {
        std::string device;
        ~detached() { run_command("losetup --detach " + quoted(std::filesystem::path(device))); }
    } loop{made.output.substr(0, made.output.find('\n'))};
    struct stat st{};
    ASSERT_EQ(stat(loop.device.c_str(), &st), 0) << loop.device;
    ASSERT_TRUE(S_ISBLK(st.st_mode)) << loop.device << " is no block device";
    // Past the end and well into the second pass.
    constexpr std::size_t n_frames = 180;
    recording rec = record_run({loop.device}, n_frames, GYREL_RECORDER, 120);
    EXPECT_TRUE(expect_exit(rec.result, 0, "", ""));
    ASSERT_GE(rec.frames.size(), n_frames);
    EXPECT_TRUE(shows(rec.frames[0], initial_frame));
    auto expected = expected_bytes(contents, rec.frames.size() - 1);
    for (std::size_t k = 1; k < rec.frames.size(); ++k)
        ASSERT_TRUE(shows(rec.frames[k], file_frame(expected[k - 1]))) << "frame " << k;
}

TEST(e2e_data_file, a_stream_never_holds_start_up_a_frame_or_the_close_request)
{
    temp_dir s;
    struct source {
        std::string path;
        int stdin_fd = -1;
    };
    // Four bytes are all taken by the second update: most frames of a run
    // find the writer silent, absent or gone, and keep the last bytes.
    const bytes four{0x10, 0x20, 0x30, 0x40};
    const byte_triple after_four{0x40, 0x20, 0x30}, zeros{0, 0, 0};
    struct {
        const char* label;
        std::function<source(held_fds&)> open_source;
        byte_triple last_bytes;
    } const cases[] = {
        {"a FIFO whose writer sent four bytes and went silent",
         [&](held_fds& held) {
             std::string fifo = make_fifo(s, "silent");
             // Read-write opens at once and is a writer that stays.
             write_all(held.add(open(fifo.c_str(), O_RDWR | O_CLOEXEC)), four);
             return source{fifo};
         },
         after_four},
        {"a FIFO that no writer ever opens", [&](held_fds&) { return source{make_fifo(s, "unopened")}; }, zeros},
        {"standard input, a pipe whose writer sent four bytes and sleeps",
         [&](held_fds& held) {
             auto p = make_pipe();
             held.add(p[0]);
             write_all(held.add(p[1]), four);
             return source{"/dev/stdin", p[0]};
         },
         after_four},
        // "-" takes standard input as it is: a socket cannot be opened
        // again by its name, and the caller's descriptor stays blocking
        {"-, a socket whose peer sent four bytes and waits",
         [&](held_fds& held) {
             int sv[2] = {-1, -1};
             EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0) << std::strerror(errno);
             held.add(sv[0]);
             write_all(held.add(sv[1]), four);
             return source{"-", sv[0]};
         },
         after_four},
        {"standard input, a pipe whose writer sent four bytes and has exited",
         [&](held_fds& held) {
             auto p = make_pipe();
             held.add(p[0]);
             write_all(held.add(p[1]), four);
             held.close_now(p[1]);
             return source{"/dev/stdin", p[0]};
         },
         after_four},
        {"/dev/zero", [](held_fds&) { return source{"/dev/zero"}; }, zeros},
    };
    constexpr std::size_t n_frames = 8;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        held_fds held;
        source src = c.open_source(held);
        recorded_gyrel g;
        ::testing::AssertionResult started = start_recorded(g, src.path, src.stdin_fd);
        EXPECT_TRUE(started);
        if (!started)
            continue;
        EXPECT_TRUE(wait_for_frames(g, n_frames)) << "frames stopped at " << g.frames();
        std::vector<frame_shape> shown = shapes_until_close(g);
        if (shown.size() < 2) {
            ADD_FAILURE() << shown.size() << " frames";
            continue;
        }
        EXPECT_EQ(shown[0], initial_frame);
        EXPECT_EQ(shown.back(), file_frame(c.last_bytes)) << "in the last of " << shown.size() << " frames";
    }
}

// The writer sends a few bytes at a time, each chunk once the last has been
// taken, then goes away; the frames show every step in order, each shape
// held until the next bytes come, and the last shape held after the writer
// has gone.  The bytes of a chunk that completes a partial three go to the
// indices it leaves open: the shapes are the writer's threes however its
// bytes are split.
TEST(e2e_data_file, bytes_of_a_slow_stream_reach_the_curve_in_order)
{
    temp_dir s;
    std::string fifo = make_fifo(s, "slow");
    held_fds held;
    // Read-write: a writer present from the start, without waiting for the
    // program to open its end.
    int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0) << std::strerror(errno);
    held.add(writer);
    const std::vector<bytes> chunks = {
        {0x11}, {0x22}, {0x33, 0x44, 0x55, 0x66}, {0x77, 0x88}, {0x99, 0xAA},
    };
    // a FIFO delivers what is written
    std::vector<step> steps;
    for (const bytes& chunk : chunks)
        steps.push_back({chunk, chunk});
    recorded_gyrel g;
    ASSERT_TRUE(start_recorded(g, fifo));
    stream_model model = expect_steps_shown(g, held, writer, steps, "once the writer went");
    // the writer's bytes, as first shown whole
    EXPECT_EQ(model.data, (byte_triple{0xAA, 0x88, 0x99}));
}

// A writer that keeps the pipe full is read three bytes a frame and never
// drained ahead of the frames: after the run exactly three bytes a frame
// have left the pipe, and each frame after the first shows the three that
// follow those of the frame before.
TEST(e2e_data_file, a_fast_writer_is_read_three_bytes_a_frame)
{
    held_fds held;
    auto p = make_pipe(O_NONBLOCK);
    held.add(p[0]);
    held.add(p[1]);
    bytes sent;
    for (bytes block(4096);;) {
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = std::uint8_t((sent.size() + i) * 37 + 11);
        ssize_t n = write(p[1], block.data(), block.size());
        if (n <= 0)
            break;
        sent.insert(sent.end(), block.begin(), block.begin() + n);
    }
    ASSERT_GE(sent.size(), 4096u) << "the pipe takes a block";
    recorded_gyrel g;
    ASSERT_TRUE(start_recorded(g, "/dev/stdin", p[0]));
    EXPECT_TRUE(wait_for_frames(g, 10)) << "frames stopped at " << g.frames();
    std::vector<frame_shape> shown = shapes_until_close(g);
    int left = -1;
    ASSERT_EQ(ioctl(p[0], FIONREAD, &left), 0);
    EXPECT_EQ(sent.size() - std::size_t(left), 3 * shown.size()) << "bytes taken in " << shown.size() << " frames";
    for (std::size_t k = 1; k < shown.size(); ++k) {
        byte_triple b{sent[3 * k - 3], sent[3 * k - 2], sent[3 * k - 1]};
        EXPECT_EQ(shown[k], file_frame(b)) << "frame " << k;
    }
}

// A terminal in its usual canonical mode hands a line over only once it is
// ended: what is typed reaches the curve after Enter, three bytes a frame,
// the newline being a byte like the others.  The terminal's hang-up
// (its master closed) leaves the last shape in place.
TEST(e2e_data_file, a_terminal_hands_each_line_over_after_enter)
{
    held_fds held;
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0) << std::strerror(errno);
    held.add(master);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    recorded_gyrel g;
    ASSERT_TRUE(start_recorded(g, ptsname(master)));
    expect_steps_shown(g, held, master,
                       {
                           // typed, Enter pending: nothing reaches the curve
                           {{'a', 'b'}, {}},
                           {{'c', '\n'}, {'a', 'b', 'c', '\n'}},
                           {{'x', 'y', 'z', '\n'}, {'x', 'y', 'z', '\n'}},
                       },
                       "after the hang-up");
}

// A new pseudo-terminal; the master stays with the test, whose closing it
// hangs the terminal up.
struct pty {
    held_fds held;
    int master = -1;
    std::string slave_path;

    pty()
    {
        master = held.add(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        slave_path = ptsname(master);
    }
};

// A terminal never takes the window: opened by a session leader that has
// no terminal, it does not become its controlling terminal, so its hang-up
// sends no SIGHUP, which would end the program; read from the background
// of the session it controls, it fails rather than stop the program
// (SIGTTIN), which goes on drawing, keeps its bytes and honours the close
// request.
TEST(e2e_data_file, a_terminal_never_takes_the_window)
{
    {
        SCOPED_TRACE("a session leader without a terminal, whose data file hangs up");
        pty t;
        recorded_gyrel g;
        // setsid makes the program a session leader without a terminal; it
        // execs, so the process is the program's.
        ASSERT_TRUE(start_with_window(g.r, launch{.args = {gyrel_binary(), t.slave_path},
                                                  .env = recorder_env(GYREL_RECORDER, g.record.path),
                                                  .binary = "/usr/bin/setsid"}));
        EXPECT_TRUE(wait_for_frames(g, 3));
        t.held.close_now(t.master);
        EXPECT_TRUE(wait_for_frames(g, g.frames() + 4)) << "frames stopped after the hang-up";
        shapes_until_close(g);
    }
    {
        SCOPED_TRACE("in the background of the session its terminal controls");
        pty t;
        int slave = t.held.add(open(t.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        temp_file record;
        // A shell that leads a session controlled by the terminal (its
        // standard input) starts the program as a background job, reading
        // that terminal, and prints its process number; the recorder is
        // preloaded into the program alone, its environment the shell's
        // arguments after the program.
        const std::string job = "set -m; env \"$@\" \"$0\" /dev/tty & echo $!; wait $!";
        launch l{.args = {"--ctty", "/bin/sh", "-c", job, gyrel_binary()}, .binary = "/usr/bin/setsid", .stdin_fd = slave};
        for (const std::string& e : recorder_env(GYREL_RECORDER, record.path))
            l.args.push_back(e);
        running_gyrel r;
        r.dpy = open_display();
        r.proc = start_gyrel(l);
        ASSERT_TRUE(wait_for_output_line(r.proc)) << "the shell gave no process number";
        std::string out = read_file(r.proc.out_path);
        pid_t program = pid_t(std::stol(out));
        r.window = find_window(r.dpy, "gyrel", program, window_timeout_s, [&] { return kill(program, 0) == 0; });
        ASSERT_NE(r.window, 0u) << "no window";
        EXPECT_TRUE(wait_for_dispatches(r.proc, record.path, 3));
        // A line typed meanwhile is not the background program's to read.
        write_all(t.master, {'a', 'b', 'c', '\n'});
        std::size_t frames = count_dispatches(record.path);
        EXPECT_TRUE(wait_for_dispatches(r.proc, record.path, frames + 4))
            << "frames stopped at " << count_dispatches(record.path);
        run_result res = close_gyrel(r);
        EXPECT_TRUE(expect_exit(res, 0, out, ""));
        recording rec;
        read_record(record.path, &rec);
        ASSERT_GE(rec.frames.size(), 2u);
        for (std::size_t k = 1; k < rec.frames.size(); ++k)
            EXPECT_EQ(shape_of(rec.frames[k]), file_frame({0, 0, 0})) << "frame " << k << " read the terminal";
    }
}

}  // namespace
