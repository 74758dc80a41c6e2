// Data files that cannot be rewound (pipes, FIFOs, terminals, character
// devices) are read as their bytes arrive: a silent or absent writer never
// holds start-up, a frame or the close request, and the bytes that do
// arrive reach the curve in order, at most three a frame.  Every case runs
// the real program under the uniform recorder, whose dispatch lines are its
// frames.
#include "recording.h"
#include "vector_lib.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<std::uint8_t>;

// A scratch directory for FIFOs, removed afterwards.
struct scratch {
    fs::path dir;
    scratch()
    {
        char tmpl[] = "/tmp/gyrel-stream-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~scratch() { fs::remove_all(dir); }

    std::string fifo(const char* name) const
    {
        std::string path = dir / name;
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path << ": " << std::strerror(errno);
        return path;
    }
};

// Descriptors the test holds while the program runs, closed afterwards.
struct held_fds {
    std::vector<int> fds;
    int add(int fd)
    {
        EXPECT_GE(fd, 0) << std::strerror(errno);
        fds.push_back(fd);
        return fd;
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

// gyrel with one data file, under the recorder, its window shown.
struct recorded_gyrel {
    running_gyrel r;
    std::string record;

    ~recorded_gyrel()
    {
        if (!record.empty())
            unlink(record.c_str());
    }
    std::size_t frames() const { return count_dispatches(record); }
};

bool start_recorded(recorded_gyrel& g, const std::string& data_file, int stdin_fd = -1)
{
    char tmpl[] = "/tmp/gyrel-record-XXXXXX";
    close(mkstemp(tmpl));
    g.record = tmpl;
    g.r.dpy = open_display();
    g.r.proc = start_gyrel({data_file}, source_dir(), {"LD_PRELOAD=" GYREL_RECORDER, "GYREL_GL_RECORD=" + g.record},
                           0, {}, stdin_fd);
    g.r.window = find_window(g.r.dpy, "gyrel", g.r.proc.pid, window_timeout_s);
    if (!g.r.window) {
        run_result res = gyrel_running(g.r.proc) ? kill_gyrel(g.r.proc) : wait_gyrel(g.r.proc, 1.0);
        ADD_FAILURE() << "no window; status " << res.status << " signal " << res.signal << "\nstderr: " << res.err;
    }
    return g.r.window != 0;
}

// Waits until the program has made n frames in all; false when its frames
// stop short of that (a frame held in a read).
bool wait_for_frames(const recorded_gyrel& g, std::size_t n, double timeout_s = window_timeout_s)
{
    for (double waited = 0; waited < timeout_s; waited += 0.02) {
        if (g.frames() >= n)
            return true;
        sleep_seconds(0.02);
    }
    return g.frames() >= n;
}

// Sends the close request; the program must end at once, silently, with
// status 0.  Gives what each of its frames was drawn with.
std::vector<frame_uniforms> close_and_read(recorded_gyrel& g)
{
    run_result res = close_gyrel(g.r);
    EXPECT_FALSE(res.timed_out) << "no end within " << close_timeout_s << " s of the close request\n" << res.stacks;
    EXPECT_TRUE(res.exited) << "signal " << res.signal;
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.err, "");
    recording rec;
    read_record(g.record, &rec);
    return rec.frames;
}

// The parameters a frame is drawn with, as bit patterns.
struct shape {
    std::uint32_t e_r, i_r, d;
    bool operator==(const shape&) const = default;
};

shape shape_of(const frame_uniforms& f)
{
    return {std::bit_cast<std::uint32_t>(f.big_r), std::bit_cast<std::uint32_t>(f.small_r),
            std::bit_cast<std::uint32_t>(f.d)};
}

// What the file-driven update makes of three bytes, each a signed angle.
shape shape_of(const std::array<std::uint8_t, 3>& b)
{
    float s = sinv(float(std::int8_t(b[2]))), c = cosv(float(std::int8_t(b[2])));
    return {std::bit_cast<std::uint32_t>(sinv(float(std::int8_t(b[0]))) * 0.5f),
            std::bit_cast<std::uint32_t>(cosv(float(std::int8_t(b[1]))) * 0.5f),
            std::bit_cast<std::uint32_t>((s * c) * 0.5f)};
}

// The initial values every first frame shows: 0.5, 0.2, 0.1.
const shape initial_shape{std::bit_cast<std::uint32_t>(0.5f), std::bit_cast<std::uint32_t>(0.2f),
                          std::bit_cast<std::uint32_t>(0.1f)};

std::string describe(const shape& s)
{
    std::ostringstream o;
    o << "(" << std::bit_cast<float>(s.e_r) << ", " << std::bit_cast<float>(s.i_r) << ", "
      << std::bit_cast<float>(s.d) << ")";
    return o.str();
}

// Consecutive repeats merged: the shapes in the order they were shown.
std::vector<shape> distinct_in_order(const std::vector<shape>& all)
{
    std::vector<shape> out;
    for (const shape& s : all)
        if (out.empty() || !(out.back() == s))
            out.push_back(s);
    return out;
}

::testing::AssertionResult same_sequence(const std::vector<shape>& observed, const std::vector<shape>& expected)
{
    if (observed == expected)
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << "shapes in order, observed / expected:";
    for (std::size_t i = 0; i < std::max(observed.size(), expected.size()); ++i)
        failure << "\n  " << i << ": " << (i < observed.size() ? describe(observed[i]) : "-") << " / "
                << (i < expected.size() ? describe(expected[i]) : "-");
    return failure;
}

// Model of the reading of a stream: each update takes what has arrived of
// the bytes that complete the current three, the stream's k-th byte going
// to index k % 3; the other bytes keep their values.
struct stream_model {
    std::array<std::uint8_t, 3> data{0, 0, 0};
    std::size_t next = 0;

    // The bytes after each update that takes some of chunk, sent whole
    // once the previous chunk has been taken.
    std::vector<std::array<std::uint8_t, 3>> take(const bytes& chunk)
    {
        std::vector<std::array<std::uint8_t, 3>> states;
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

TEST(e2e_stream, never_holds_start_up_a_frame_or_the_close_request)
{
    scratch s;
    struct source {
        std::string path;
        int stdin_fd = -1;
    };
    // Four bytes are all taken by the second update: most frames of a run
    // find the writer silent, absent or gone, and keep the last bytes.
    const bytes four{0x10, 0x20, 0x30, 0x40};
    const std::array<std::uint8_t, 3> after_four{0x40, 0x20, 0x30}, zeros{0, 0, 0};
    struct {
        const char* label;
        std::function<source(held_fds&)> open_source;
        std::array<std::uint8_t, 3> last_bytes;
    } const cases[] = {
        {"a FIFO whose writer sent four bytes and went silent",
         [&](held_fds& held) {
             std::string fifo = s.fifo("silent");
             // Read-write opens at once and is a writer that stays.
             write_all(held.add(open(fifo.c_str(), O_RDWR | O_CLOEXEC)), four);
             return source{fifo};
         },
         after_four},
        {"a FIFO that no writer ever opens", [&](held_fds&) { return source{s.fifo("unopened")}; }, zeros},
        {"standard input, a pipe whose writer sent four bytes and sleeps",
         [&](held_fds& held) {
             auto p = make_pipe();
             held.add(p[0]);
             write_all(held.add(p[1]), four);
             return source{"/dev/stdin", p[0]};
         },
         after_four},
        {"standard input, a pipe whose writer sent four bytes and has exited",
         [&](held_fds& held) {
             auto p = make_pipe();
             held.add(p[0]);
             write_all(p[1], four);
             close(p[1]);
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
        if (!start_recorded(g, src.path, src.stdin_fd))
            continue;
        EXPECT_TRUE(wait_for_frames(g, n_frames)) << "frames stopped at " << g.frames();
        std::vector<frame_uniforms> frames = close_and_read(g);
        if (frames.size() < 2) {
            ADD_FAILURE() << frames.size() << " frames";
            continue;
        }
        EXPECT_EQ(shape_of(frames[0]), initial_shape) << describe(shape_of(frames[0]));
        EXPECT_EQ(shape_of(frames.back()), shape_of(c.last_bytes))
            << describe(shape_of(frames.back())) << " in the last of " << frames.size() << " frames";
    }
}

// The writer sends a few bytes at a time, each chunk once the last has been
// taken, then goes away; the frames show every step in order, each shape
// held until the next bytes come, and the last shape held after the writer
// has gone.  The bytes of a chunk that completes a partial three go to the
// indices it leaves open: the shapes are the writer's threes however its
// bytes are split.
TEST(e2e_stream, bytes_of_a_slow_stream_reach_the_curve_in_order)
{
    scratch s;
    std::string fifo = s.fifo("slow");
    // Read-write: a writer present from the start, without waiting for the
    // program to open its end.
    int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0) << std::strerror(errno);
    const std::vector<bytes> chunks = {
        {0x11}, {0x22}, {0x33, 0x44, 0x55, 0x66}, {0x77, 0x88}, {0x99, 0xAA},
    };
    recorded_gyrel g;
    if (!start_recorded(g, fifo)) {
        close(writer);
        return;
    }
    stream_model model;
    // The first frame shows the initial values, the second the first
    // update's, which found nothing: zero bytes.
    std::vector<shape> expected{initial_shape, shape_of(model.data)};
    EXPECT_TRUE(wait_for_frames(g, 2));
    for (const bytes& chunk : chunks) {
        std::size_t sent_at = g.frames();
        write_all(writer, chunk);
        auto states = model.take(chunk);
        for (const auto& b : states)
            expected.push_back(shape_of(b));
        // Its last update is that of frame sent_at + states.size() at the
        // latest, shown by the frame after it; one more frame holds it.
        EXPECT_TRUE(wait_for_frames(g, sent_at + states.size() + 2)) << "frames stopped at " << g.frames();
    }
    close(writer);
    EXPECT_TRUE(wait_for_frames(g, g.frames() + 4)) << "frames stopped at " << g.frames() << " once the writer went";
    std::vector<frame_uniforms> frames = close_and_read(g);
    std::vector<shape> shown;
    for (const frame_uniforms& f : frames)
        shown.push_back(shape_of(f));
    EXPECT_TRUE(same_sequence(distinct_in_order(shown), distinct_in_order(expected)));
    // the writer's bytes, as first shown whole
    EXPECT_EQ(model.data, (std::array<std::uint8_t, 3>{0xAA, 0x88, 0x99}));
}

// A writer that keeps the pipe full is read three bytes a frame and never
// drained ahead of the frames: after the run exactly three bytes a frame
// have left the pipe, and each frame after the first shows the three that
// follow those of the frame before.
TEST(e2e_stream, a_fast_writer_is_read_three_bytes_a_frame)
{
    auto p = make_pipe(O_NONBLOCK);
    held_fds held;
    held.add(p[0]);
    held.add(p[1]);
    bytes sent;
    for (bytes block(4096); ;) {
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = std::uint8_t((sent.size() + i) * 37 + 11);
        ssize_t n = write(p[1], block.data(), block.size());
        if (n <= 0)
            break;
        sent.insert(sent.end(), block.begin(), block.begin() + n);
    }
    ASSERT_GE(sent.size(), 4096u) << "the pipe takes a block";
    recorded_gyrel g;
    if (!start_recorded(g, "/dev/stdin", p[0]))
        return;
    EXPECT_TRUE(wait_for_frames(g, 10)) << "frames stopped at " << g.frames();
    std::vector<frame_uniforms> frames = close_and_read(g);
    int left = -1;
    ASSERT_EQ(ioctl(p[0], FIONREAD, &left), 0);
    EXPECT_EQ(sent.size() - std::size_t(left), 3 * frames.size()) << "bytes taken in " << frames.size() << " frames";
    for (std::size_t k = 1; k < frames.size(); ++k) {
        std::array<std::uint8_t, 3> b{sent[3 * k - 3], sent[3 * k - 2], sent[3 * k - 1]};
        EXPECT_EQ(shape_of(frames[k]), shape_of(b)) << "frame " << k << ": " << describe(shape_of(frames[k]));
    }
}

// A terminal in its usual canonical mode hands a line over only once it is
// ended: what is typed reaches the curve after Enter, three bytes a frame,
// the newline being a byte like the others.  The terminal's hang-up
// (its master closed) leaves the last shape in place.
TEST(e2e_stream, a_terminal_hands_each_line_over_after_enter)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0) << std::strerror(errno);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string terminal = ptsname(master);
    recorded_gyrel g;
    if (!start_recorded(g, terminal)) {
        close(master);
        return;
    }
    stream_model model;
    std::vector<shape> expected{initial_shape, shape_of(model.data)};
    EXPECT_TRUE(wait_for_frames(g, 2));
    // typed, Enter pending: nothing reaches the curve
    write_all(master, {'a', 'b'});
    EXPECT_TRUE(wait_for_frames(g, g.frames() + 4));
    struct {
        bytes typed;
        bytes line;  // what the terminal then hands over
    } const keys[] = {
        {{'c', '\n'}, {'a', 'b', 'c', '\n'}},
        {{'x', 'y', 'z', '\n'}, {'x', 'y', 'z', '\n'}},
    };
    for (const auto& k : keys) {
        std::size_t sent_at = g.frames();
        write_all(master, k.typed);
        auto states = model.take(k.line);
        for (const auto& b : states)
            expected.push_back(shape_of(b));
        EXPECT_TRUE(wait_for_frames(g, sent_at + states.size() + 2)) << "frames stopped at " << g.frames();
    }
    close(master);
    EXPECT_TRUE(wait_for_frames(g, g.frames() + 4)) << "frames stopped at " << g.frames() << " after the hang-up";
    std::vector<frame_uniforms> frames = close_and_read(g);
    std::vector<shape> shown;
    for (const frame_uniforms& f : frames)
        shown.push_back(shape_of(f));
    EXPECT_TRUE(same_sequence(distinct_in_order(shown), distinct_in_order(expected)));
}

}  // namespace
