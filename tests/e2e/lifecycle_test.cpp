// SPDX-License-Identifier: MIT
// Full runs in each mode, each a test of its own so that they run side by
// side: a clean close, no leak of the program's own allocations (the
// sanitizer build reports any on standard error and fails the exit status),
// and the resources released in order after the last frame: data file,
// storage buffer, point array.
//
// 60 frames, however long they take: each fault of the release order
// fails at 20 frames as at 300.  The data file, 31 bytes, is read to its end (the last
// read one byte long) and rewound every eleventh update, five times in the
// run: a program that closed it at its end fails here, where a file never
// read to its end could not show it.
#include "recording.h"
#include "temp_files.h"

namespace {

constexpr std::size_t n_frames = 60;

void expect_full_run(const std::vector<std::string>& args, const std::vector<std::string>& releases)
{
    recording rec = record_run(args, n_frames, GYREL_RELEASE_RECORDER);
    EXPECT_TRUE(expect_exit(rec.result, 0, "", ""));
#ifndef GYREL_SANITIZED
    std::vector<std::string> kinds;
    for (const std::string& e : rec.events_after_last_frame)
        kinds.push_back(e.substr(0, e.find(' ')));
    EXPECT_EQ(kinds, releases);
#else
    (void)releases;
#endif
}

TEST(e2e_lifecycle, time_mode_closes_cleanly_and_releases_in_order)
{
    expect_full_run({}, {"delete_buffers", "free_points"});
}

TEST(e2e_lifecycle, file_mode_read_past_its_end_closes_cleanly_and_releases_in_order)
{
    std::string bytes(31, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 37);
    temp_file data(bytes);
    expect_full_run({data.path}, {"fclose", "delete_buffers", "free_points"});
}

}  // namespace
