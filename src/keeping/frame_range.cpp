// SPDX-License-Identifier: MIT
#include "frame_range.h"

drawn_frames frames_drawn(long long timeline_frames, const std::optional<frame_span>& range,
                          const std::optional<chunk_part>& chunk)
{
    drawn_frames d{0, timeline_frames};
    if (range)
        d = {range->first, range->last.value_or(timeline_frames - 1) - range->first + 1};
    if (chunk) {
        // K x F stays far inside 64 bits: F is at most a day at 240 fps.
        long long begin = (chunk->index - 1) * d.count / chunk->count;
        long long end = chunk->index * d.count / chunk->count;
        d = {d.first + begin, end - begin};
    }
    return d;
}

bool draws_part_of_recording(const options& opt)
{
    return opt.record_path && (opt.frames || opt.chunk);
}
