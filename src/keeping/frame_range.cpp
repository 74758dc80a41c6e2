// SPDX-License-Identifier: MIT
#include "frame_range.h"

#include <cstdint>

frame_cut cut_timeline(int timeline_frames, const std::optional<frames_choice>& range,
                       const std::optional<chunk_choice>& chunk)
{
    frame_cut cut;
    cut.span = {0, timeline_frames};
    if (range) {
        int last = range->last.value_or(timeline_frames - 1);
        if (range->last && *range->last < range->first)
            return {{}, cut_refusal::range_reversed};
        if (range->first < 0 || range->first >= timeline_frames || last >= timeline_frames)
            return {{}, cut_refusal::range_past_end};
        cut.span = {range->first, last - range->first + 1};
    }
    if (chunk) {
        if (chunk->k < 1)
            return {{}, cut_refusal::chunk_zero};
        if (chunk->k > chunk->n)
            return {{}, cut_refusal::chunk_beyond};
        if (chunk->n > cut.span.count)
            return {{}, cut_refusal::chunk_empty};
        // In 64 bits: K x F reaches 2^47 for the longest timelines.
        std::int64_t f = cut.span.count;
        int begin = int((chunk->k - 1) * f / chunk->n);
        int end = int(chunk->k * f / chunk->n);
        cut.span = {cut.span.first + begin, end - begin};
    }
    return cut;
}
