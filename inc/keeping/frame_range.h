// SPDX-License-Identifier: MIT
// Which frames of a recording's timeline one run draws: all of them, a
// range of them (--frames), and the K-th of N near-equal consecutive parts
// of those (--chunk), so that separate processes, on one machine or many,
// each draw a part and the parts join into the whole.
//
// The timeline is the recording's frames 0 ... T-1, T = round(duration x
// rate); frame k stands at at + k / rate whichever run draws it, so a
// frame is the same to the bit in every part.  Parts are counted from 1,
// as people count them: chunk K/N of F frames is frames floor((K-1)F/N) to
// floor(KF/N) - 1 of the chosen ones, the sizes of any two parts differing
// by one at most.  Pure arithmetic: nothing here reads or draws.
#pragma once

#include <optional>

// The frames a run draws: timeline frames first ... first + count - 1.
struct frame_span {
    int first = 0;
    int count = 0;
    bool operator==(const frame_span&) const = default;
};

// --frames: A-B (both included), A- (to the end of the timeline), or N
// (the first N: 0-(N-1)).  Frames are counted from 0.
struct frames_choice {
    int first = 0;
    std::optional<int> last;  // none: to the end
};

// --chunk K/N.
struct chunk_choice {
    int k = 1;
    int n = 1;
};

// Why a choice draws no frame of the timeline, or not the frames it says.
enum class cut_refusal {
    none,
    range_past_end,   // a frame chosen lies at or past the timeline's end
    range_reversed,   // A-B with B < A
    chunk_zero,       // 0/N: parts are counted from 1
    chunk_beyond,     // K > N
    chunk_empty,      // N parts of fewer than N frames: some part would hold none
};

struct frame_cut {
    frame_span span;
    cut_refusal refusal = cut_refusal::none;
};

// The frames of a timeline of timeline_frames frames that the choices
// give, or the first reason they give none.  With neither, the whole
// timeline.
frame_cut cut_timeline(int timeline_frames, const std::optional<frames_choice>& range,
                       const std::optional<chunk_choice>& chunk);
