// SPDX-License-Identifier: MIT
#include "kept_frames.h"

#include "fail.h"
#include "frame_range.h"

#include <cstdio>
#include <utility>

kept_frames prepare_kept_frames(const options& opt)
{
    kept_frames k;
    k.at = start_moment_s(opt);
    k.rate = rate_fps(opt);
    k.show_recipe = opt.show_info;
    k.from_shape = opt.shape.has_value();
    if (opt.snapshot_path) {
        k.kind = kept_kind::snapshot;
        k.count = 1;
        k.shot = prepare_snapshot(opt.snapshot_path, k.at);
    } else if (opt.record_path) {
        drawn_frames d = frames_drawn(recording_frames(opt), opt.frames, opt.chunk);
        k.first = d.first;
        k.count = d.count;
        k.timeline = recording_frames(opt);
        const file_format_info* format = format_for_name(opt.record_path);
        if (format && format->kind == format_kind::picture) {
            k.kind = kept_kind::sequence;
            k.pictures = prepare_image_sequence(opt.record_path, format->format, k.first, k.count, k.rate);
        } else {
            k.kind = kept_kind::recording;
            k.rec = prepare_recording(opt.record_path, opt);
            // Its progress and the line that says it is saved count the
            // part's frames.
            k.rec.frames = int(k.count);
        }
    } else if (opt.benchmark) {
        k.kind = kept_kind::benchmark;
        k.bench = prepare_benchmark(opt);
    }
    k.frames_dir = frames_directory();
    return k;
}

bool first_kept_frame_updates(const kept_frames* k)
{
    return kept_moment(k) > 0 && !(k->from_shape && k->first == 0);
}

long long updates_before_first_kept(const kept_frames* k)
{
    return k->first + (k->at > 0 && !k->from_shape ? 1 : 0) - (first_kept_frame_updates(k) ? 1 : 0);
}

bool on_fixed_clock(const kept_frames* k)
{
    return k->kind != kept_kind::none;
}

double kept_moment(const kept_frames* k)
{
    if (k->kind == kept_kind::benchmark)
        return benchmark_moment(&k->bench);
    return k->at + double(k->first + k->kept) / double(k->rate);
}

bool kept_frames_complete(const kept_frames* k)
{
    if (k->kind == kept_kind::benchmark)
        return benchmark_complete(&k->bench);
    return k->kept >= k->count;
}

void kept_frame_begins(kept_frames* k)
{
    if (k->kind == kept_kind::benchmark)
        benchmark_frame_begins(&k->bench);
}

void keep_frame(kept_frames* k, const surface* s, const graph* g, const frame_origin& origin, const options& opt)
{
    switch (k->kind) {
    case kept_kind::none: return;
    case kept_kind::snapshot: {
        frame_pixels frame = read_surface_frame(s, opt.background_none);
        picture_notes notes = notes_for(origin, opt, frame.width, frame.height, k->shot.format);
        save_snapshot(&k->shot, frame, g, notes);
        if (k->show_recipe) {
            std::printf("recipe = %s\n", notes.description.c_str());
            flush_output();
        }
        break;
    }
    case kept_kind::recording: {
        int width = 0, height = 0;
        surface_size(s, &width, &height);
        // The recipe, once the frames' size is known: before the first
        // frame reaches ffmpeg.  A part of a recording names its frames.
        if (k->kept == 0)
            k->rec.recipe = recording_recipe(opt, width, height, k->rec.format);
        if (ring_full(&k->ring))
            record_frame(&k->rec, finish_read(&k->ring));
        start_read(&k->ring, width, height, surface_row_order(s), opt.background_none);
        break;
    }
    case kept_kind::sequence: {
        frame_pixels frame = read_surface_frame(s);
        long long index = k->first + k->kept;
        picture_notes notes = notes_for(origin, opt, frame.width, frame.height, k->pictures.format);
        // Each file names its frame, and the part of the timeline it came with.
        std::string part = k->count == k->timeline
                             ? formatted("frame %lld of a recording of %lld; ", index, k->timeline)
                             : formatted("frame %lld of frames %lld-%lld of a recording of %lld; ", index, k->first,
                                         k->first + k->count - 1, k->timeline);
        notes.description = part + notes.description;
        save_sequence_frame(&k->pictures, index, frame, g, notes);
        break;
    }
    case kept_kind::benchmark: benchmark_frame_drawn(&k->bench, s); break;
    }
    ++k->kept;
}

void finish_kept_frames(kept_frames* k)
{
    if (k->kind == kept_kind::recording) {
        while (reads_pending(&k->ring))
            record_frame(&k->rec, finish_read(&k->ring));
        release_ring(&k->ring);
        finish_recording(&k->rec);
    } else if (k->kind == kept_kind::sequence) {
        finish_image_sequence(&k->pictures);
    } else if (k->kind == kept_kind::benchmark) {
        finish_benchmark(&k->bench);
    }
}

void abandon_kept_frames(kept_frames* k)
{
    if (kept_frames_complete(k))
        return;
    switch (k->kind) {
    case kept_kind::none: return;
    case kept_kind::snapshot: fail(message::snapshot_not_saved, quoted_name(k->shot.target.name).c_str());
    case kept_kind::recording: abandon_recording(&k->rec);
    case kept_kind::sequence: fail(message::record_not_saved, quoted_name(k->pictures.name).c_str());
    case kept_kind::benchmark: abandon_benchmark(&k->bench);
    }
}

void save_pressed_frame(kept_frames* k, const surface* s, const frame_origin& origin, const options& opt)
{
    frame_pixels frame = read_surface_frame(s, opt.background_none);
    save_frame_in(&k->frames_dir, frame, notes_for(origin, opt, frame.width, frame.height, file_format::png));
}
