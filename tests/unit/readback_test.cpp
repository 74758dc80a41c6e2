// SPDX-License-Identifier: MIT
// The read-back ring on the real driver (readback.h): frames come out in
// the order they went in, each exactly as drawn, turned top row first as
// their framebuffer stores them, at whatever size they were read; and a
// frame whose rows a writer still holds keeps its buffer until released,
// however far the thread that draws runs ahead.
#include "gl_context.h"
#include "readback.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Frame k's colours, exact in 8 bits (n / 255 is stored as n): a field,
// and a marker over the framebuffer's lowest marker_rows rows as GL
// counts them (row 0 at the bottom), so that the order of the rows shows.
constexpr int marker_rows = 100;
constexpr std::uint8_t marker[3] = {250, 10, 10};

std::array<std::uint8_t, 3> field_of(int k)
{
    return {std::uint8_t(16 * k), std::uint8_t(200 - 8 * k), 40};
}

void clear_to(const std::uint8_t rgb[3])
{
    glClearColor(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void draw_frame(int k)
{
    glDisable(GL_SCISSOR_TEST);
    clear_to(field_of(k).data());
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 600, marker_rows);
    clear_to(marker);
    glDisable(GL_SCISSOR_TEST);
}

// The first pixel of frame k's picture (width x height, top row first)
// that is not what frame k drew there, as "(x, y) is ...", or "".
// stored: how the rows it was read from were stored, which says which of
// its rows are the framebuffer's lowest.
std::string first_wrong_pixel(const frame_pixels& picture, int k, row_order stored)
{
    std::array<std::uint8_t, 3> field = field_of(k);
    for (int y = 0; y < picture.height; ++y) {
        int gl_row = stored == row_order::bottom_first ? picture.height - 1 - y : y;
        const std::uint8_t* want = gl_row < marker_rows ? marker : field.data();
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* px = &picture.rgb[(std::size_t(y) * std::size_t(picture.width) + std::size_t(x)) * 3];
            if (px[0] != want[0] || px[1] != want[1] || px[2] != want[2])
                return "(" + std::to_string(x) + ", " + std::to_string(y) + ") from the top is " + std::to_string(px[0])
                     + "," + std::to_string(px[1]) + "," + std::to_string(px[2]) + ", expected "
                     + std::to_string(want[0]) + "," + std::to_string(want[1]) + "," + std::to_string(want[2]);
        }
    }
    return "";
}

TEST(readback, frames_come_out_in_order_exact_and_turned_as_stored)
{
    shared_window();
    // The window's framebuffer stores its rows bottom first; read as if
    // stored top first (as offscreen frames are), the same rows keep
    // their order.  Frames 0-3 are read whole, 4-7 as their lower left
    // 300 x 200 pixels: each buffer is made again at the new size.
    for (row_order stored : {row_order::bottom_first, row_order::top_first}) {
        SCOPED_TRACE(stored == row_order::bottom_first ? "rows stored bottom first" : "rows stored top first");
        readback_ring ring;
        constexpr int frames = 8;
        int next_out = 0;
        auto take = [&] {
            frame_rows rows = finish_read(&ring);
            frame_pixels picture = pixels_of(rows, 3);
            release_rows(&rows);
            int k = next_out++;
            EXPECT_EQ(picture.width, k < 4 ? 600 : 300) << "frame " << k;
            EXPECT_EQ(picture.height, k < 4 ? 600 : 200) << "frame " << k;
            EXPECT_EQ(first_wrong_pixel(picture, k, stored), "") << "frame " << k;
        };
        for (int k = 0; k < frames; ++k) {
            draw_frame(k);
            if (reads_pending(&ring))
                take();
            start_read(&ring, k < 4 ? 600 : 300, k < 4 ? 600 : 200, stored);
        }
        while (reads_pending(&ring))
            take();
        EXPECT_EQ(next_out, frames);
        release_ring(&ring);
    }
}

TEST(readback, a_held_frame_keeps_its_buffer_until_its_holder_releases_it)
{
    shared_window();
    constexpr int frames = 10;
    readback_ring ring;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<frame_rows> handed;  // frames for the writer, oldest first
    int drawn = -1;                 // the last frame drawn
    bool all_drawn = false;
    std::atomic<int> released{0};   // frames the writer has released, in order
    std::vector<std::string> wrong(frames);

    // The writer holds frame j until the thread that draws has drawn frame
    // j + ring_slots, whose read needs j's buffer; it reads the rows only
    // then, so that a buffer used again while held shows a later frame.
    std::thread writer([&] {
        for (int j = 0; j < frames; ++j) {
            frame_rows rows;
            {
                std::unique_lock<std::mutex> held(lock);
                changed.wait(held, [&] { return !handed.empty() && (drawn >= j + ring_slots || all_drawn); });
                rows = handed.front();
                handed.pop_front();
            }
            wrong[std::size_t(j)] = first_wrong_pixel(pixels_of(rows, 3), j, row_order::bottom_first);
            released.store(j + 1);
            release_rows(&rows);
        }
    });
    auto hand = [&] {
        frame_rows rows = finish_read(&ring);
        std::lock_guard<std::mutex> held(lock);
        handed.push_back(rows);
        changed.notify_all();
    };
    for (int k = 0; k < frames; ++k) {
        draw_frame(k);
        {
            std::lock_guard<std::mutex> held(lock);
            drawn = k;
        }
        changed.notify_all();
        if (reads_pending(&ring))
            hand();
        start_read(&ring, 600, 600, row_order::bottom_first);
        // The read of frame k went into frame k - ring_slots's buffer:
        // that frame was released first.
        if (k >= ring_slots) {
            EXPECT_GE(released.load(), k - ring_slots + 1) << "frame " << k << "'s read took a buffer still held";
        }
    }
    hand();
    {
        std::lock_guard<std::mutex> held(lock);
        all_drawn = true;
    }
    changed.notify_all();
    writer.join();
    for (int j = 0; j < frames; ++j)
        EXPECT_EQ(wrong[std::size_t(j)], "") << "frame " << j << " as its writer read it";
    release_ring(&ring);
}

}  // namespace
