// SPDX-License-Identifier: MIT
// The running program's parameters seen from outside: what each frame
// hands to the compute pass, recorded by a pass-through preload on the
// real driver, against the written constants, a model of the data file's
// reading and the curves' formulas.
#include "e2e_common.h"
#include "frame_shape.h"
#include "recording.h"
#include "temp_files.h"

#include <cmath>
#include <set>

namespace {

std::vector<frame_uniforms> record_frames(const std::vector<std::string>& args, std::size_t n_frames)
{
    recording rec = record_run(args, n_frames, GYREL_RECORDER);
    EXPECT_TRUE(expect_exit(rec.result, 0, "", ""));
    return rec.frames;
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

TEST(e2e_animation, file_mode_follows_the_bytes_three_at_a_time)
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
        std::vector<frame_uniforms> frames = record_frames({data.path}, n_frames);
        ASSERT_GE(frames.size(), c.first_frames.size());
        for (std::size_t k = 0; k < c.first_frames.size(); ++k)
            EXPECT_TRUE(shows(frames[k], c.first_frames[k])) << "frame " << k;
        auto expected = expected_bytes(c.bytes, frames.size() - 1);
        for (std::size_t k = 1; k < frames.size(); ++k)
            EXPECT_TRUE(shows(frames[k], file_frame(expected[k - 1]))) << "frame " << k;
    }
}

TEST(e2e_animation, time_mode_follows_the_clock)
{
    // about 3 s of frames at the software renderer's pace
    std::vector<frame_uniforms> frames = record_frames({}, 40);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_TRUE(shows(frames[0], initial_frame));
    // Bhaskara's worst error for these arguments
    constexpr double trig_error = 0.00164;
    std::set<int> types;
    for (std::size_t k = 1; k < frames.size(); ++k) {
        const frame_uniforms& f = frames[k];
        double t0 = frames[k - 1].time, dt = f.time - t0;
        ASSERT_GT(dt, 0) << "the clock runs, frame " << k;
        EXPECT_LE(std::fabs(f.big_r), 0.2f) << k;
        EXPECT_LE(std::fabs(f.small_r), 0.5f) << k;
        EXPECT_LE(std::fabs(f.d), 0.1f) << k;
        EXPECT_GE(f.type, -3) << k;
        EXPECT_LE(f.type, 1) << k;
        types.insert(f.type);
        // The update reads the clock between the two passes' readings: its
        // values lie within the curves' change over that interval.
        EXPECT_NEAR(f.big_r, 0.2 * std::sin(0.5 * t0), 0.2 * (0.5 * dt + trig_error)) << k;
        EXPECT_NEAR(f.small_r, 0.5 * std::cos(0.5 * t0), 0.5 * (0.5 * dt + trig_error)) << k;
        EXPECT_NEAR(f.d, -0.1 * std::sin(t0), 0.1 * dt + 0.2 * 2.1 * trig_error) << k;
        // Away from the boundaries between the types (sine at -1, -0.5, 0
        // and 1), the type is that of the true sine.
        double s = std::sin(2.71828 * t0), margin = 2.8 * dt + trig_error;
        bool clear_of_boundaries = std::fabs(s) > margin && std::fabs(s + 0.5) > margin && 1 - std::fabs(s) > margin;
        if (clear_of_boundaries) {
            EXPECT_EQ(f.type, int(2 * s - 1)) << "frame " << k << " at t = " << t0;
        }
    }
    EXPECT_GE(types.size(), 2u) << "type changes within a few seconds";
    EXPECT_NE(frames.back().big_r, frames[1].big_r);
}

}  // namespace
