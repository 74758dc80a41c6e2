// SPDX-License-Identifier: MIT
#include "kept_frames.h"

#include "fail.h"

#include <cstdio>

kept_frames prepare_kept_frames(const options& opt)
{
    kept_frames k;
    k.at = start_moment_s(opt);
    k.rate = rate_fps(opt);
    k.show_recipe = opt.show_info;
    if (opt.snapshot_path) {
        k.kind = kept_kind::snapshot;
        k.count = 1;
        k.shot = prepare_snapshot(opt.snapshot_path, k.at);
    } else if (opt.record_path) {
        k.kind = kept_kind::recording;
        k.count = recording_frames(opt);
        k.rec = prepare_recording(opt.record_path, opt);
    }
    k.frames_dir = frames_directory();
    return k;
}

bool on_fixed_clock(const kept_frames* k)
{
    return k->kind != kept_kind::none;
}

double kept_moment(const kept_frames* k)
{
    return k->at + double(k->first + k->kept) / double(k->rate);
}

bool kept_frames_complete(const kept_frames* k)
{
    return k->kept >= k->count;
}

void kept_frame_begins(kept_frames*) {}

void keep_frame(kept_frames* k, const surface* s, const graph* g, const frame_origin& origin, const options& opt)
{
    switch (k->kind) {
    case kept_kind::none: return;
    case kept_kind::snapshot: {
        frame_pixels frame = read_surface_frame(s);
        picture_notes notes = notes_for(origin, opt, frame.width, frame.height, k->shot.format);
        save_snapshot(&k->shot, frame, g, notes);
        if (k->show_recipe) {
            std::printf("recipe = %s\n", notes.description.c_str());
            flush_output();
        }
        break;
    }
    case kept_kind::recording: {
        if (ring_full(&k->ring))
            record_frame(&k->rec, finish_read(&k->ring));
        int width = 0, height = 0;
        surface_size(s, &width, &height);
        start_read(&k->ring, width, height, surface_row_order(s));
        break;
    }
    }
    ++k->kept;
}

void finish_kept_frames(kept_frames* k)
{
    if (k->kind != kept_kind::recording)
        return;
    while (reads_pending(&k->ring))
        record_frame(&k->rec, finish_read(&k->ring));
    release_ring(&k->ring);
    finish_recording(&k->rec);
}

void abandon_kept_frames(kept_frames* k)
{
    if (kept_frames_complete(k))
        return;
    switch (k->kind) {
    case kept_kind::none: return;
    case kept_kind::snapshot: fail(message::snapshot_not_saved, quoted_name(k->shot.target.name).c_str());
    case kept_kind::recording: abandon_recording(&k->rec);
    }
}

void save_pressed_frame(kept_frames* k, const surface* s, const frame_origin& origin, const options& opt)
{
    frame_pixels frame = read_surface_frame(s);
    save_frame_in(&k->frames_dir, frame, notes_for(origin, opt, frame.width, frame.height, file_format::png));
}
