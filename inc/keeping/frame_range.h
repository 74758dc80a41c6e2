// SPDX-License-Identifier: MIT
// Which frames of a recording's timeline one run draws: all of them, a
// range of them (--frames), and the K-th of N near-equal consecutive parts
// of those (--chunk), so that separate processes, on one machine or many,
// each draw a part and the parts join into the whole.
//
// The timeline is the recording's frames 0 ... T-1, T = round(duration x
// rate); frame k stands at at + k / rate whichever run draws it, so a
// frame is the same to the bit in every part.  Parts are counted from 1,
// as people count them: part K of N of F frames is the chosen frames
// floor((K-1)F/N) to floor(KF/N) - 1, any two parts differing in size by
// one frame at most, none empty.  Pure arithmetic on choices the command
// line has checked (command_line.h refuses a range past the end, B < A,
// K > N, 0/N and more parts than frames).
#pragma once

#include "command_line.h"

#include <optional>

// The frames a run draws: timeline frames first ... first + count - 1.
struct drawn_frames {
    long long first = 0;
    long long count = 0;
    bool operator==(const drawn_frames&) const = default;
};

// The frames of a timeline of timeline_frames frames that range chooses
// (all of them without it), and of those chunk's part.
drawn_frames frames_drawn(long long timeline_frames, const std::optional<frame_span>& range,
                          const std::optional<chunk_part>& chunk);

// Whether the run records a part of its timeline (--frames or --chunk with
// --record), whose first frames another run may draw.
bool draws_part_of_recording(const options& opt);
