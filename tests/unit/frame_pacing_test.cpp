// SPDX-License-Identifier: MIT
// The deadline clock of --max-fps, on moments of its own: each frame due an
// interval after the last one's due moment, a late frame taking its
// lateness from the next wait, a loop behind by more than a frame starting
// anew rather than catching up in a burst, and no limit never waiting.
#include "frame_pacing.h"

#include <gtest/gtest.h>

namespace {

TEST(frame_pacing, each_frame_due_an_interval_after_the_last_ones_due_moment)
{
    // 1e-9 s: the sums of moments below are exact to well within it.
    constexpr double tolerance_s = 1e-9;
    frame_pacer p = pacer_for(10);
    EXPECT_EQ(seconds_until_due(&p, 5.0), 0) << "the first frame is due at once";
    struct {
        const char* label;
        double started_s;   // when the frame starts
        double asked_s;     // when the wait for the next is asked
        double wait_s;      // what it says
    } const frames[] = {
        {"the first", 5.0, 5.02, 0.08},
        {"on time", 5.1, 5.15, 0.05},
        // 30 ms late: the next wait is that much shorter, and the rate holds
        {"late by less than a frame", 5.23, 5.25, 0.05},
        // 200 ms late: a new start from then, no burst of frames
        {"behind by more than a frame", 5.5, 5.5, 0.1},
        {"after the new start", 5.6, 5.61, 0.09},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.label);
        frame_started(&p, f.started_s);
        EXPECT_NEAR(seconds_until_due(&p, f.asked_s), f.wait_s, tolerance_s);
    }
    EXPECT_EQ(seconds_until_due(&p, 10.0), 0) << "a frame past its due moment waits for nothing";

    frame_pacer unlimited = pacer_for(0);
    frame_started(&unlimited, 1.0);
    EXPECT_EQ(seconds_until_due(&unlimited, 1.0), 0);
}

}  // namespace
