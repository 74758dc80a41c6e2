// SPDX-License-Identifier: MIT
#include "kept_frames.h"

#include "fail.h"
#include "frame_range.h"

#include <cstdio>
#include <ctime>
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

namespace {

// The oldest picture read back goes to the writer.
void hand_oldest_read(readback_ring* ring, std::deque<picture_job>* reading, picture_writer** writer)
{
    picture_job job = std::move(reading->front());
    reading->pop_front();
    job.rows = finish_read(ring);
    hand_picture(writer, std::move(job));
}

// A picture of the frame just drawn: an SVG goes to the writer at once,
// with the frame's points; a PNG's pixels start back through the ring,
// behind the frames before it, which are back by now and go first.
void keep_picture(readback_ring* ring, std::deque<picture_job>* reading, picture_writer** writer, picture_job job,
                  const surface* s, const graph* g)
{
    if (job.format == file_format::svg) {
        take_curve(&job, g);
        hand_picture(writer, std::move(job));
        return;
    }
    while (reads_pending(ring))
        hand_oldest_read(ring, reading, writer);
    start_read(ring, job.width, job.height, surface_row_order(s), job.channels == 4);
    reading->push_back(std::move(job));
}

// A picture of the surface's frame, as far as the frame loop knows it.
picture_job picture_of(const surface* s, picture_destination to, file_format format, const frame_origin& origin,
                       const options& opt, bool alpha)
{
    picture_job job;
    job.to = to;
    job.format = format;
    surface_size(s, &job.width, &job.height);
    job.notes = notes_for(origin, opt, job.width, job.height, format);
    job.channels = alpha ? 4 : 3;
    return job;
}

// A writer's first failure ends the run.
void tell_picture_failure(picture_writer* writer)
{
    if (std::string failure = picture_failure(writer); !failure.empty())
        fail("%s", failure.c_str());
}

}  // namespace

void keep_frame(kept_frames* k, const surface* s, const graph* g, const frame_origin& origin, const options& opt)
{
    // A frame a writer could not save ends the run before another is drawn.
    tell_picture_failure(k->writer);
    switch (k->kind) {
    case kept_kind::none: return;
    case kept_kind::snapshot: {
        picture_job job = picture_of(s, picture_destination::snapshot, k->shot.format, origin, opt, opt.background_none);
        job.shot = &k->shot;
        k->snapshot_recipe = job.notes.description;
        keep_picture(&k->ring, &k->reading, &k->writer, std::move(job), s, g);
        break;
    }
    case kept_kind::recording: {
        int width = 0, height = 0;
        surface_size(s, &width, &height);
        // The recipe, once the frames' size is known: before the first
        // frame reaches ffmpeg.  A part of a recording names its frames.
        if (k->kept == 0)
            k->rec.recipe = recording_recipe(opt, width, height, k->rec.format);
        // The frame before this one is back by now.
        if (reads_pending(&k->ring))
            record_frame(&k->rec, finish_read(&k->ring));
        start_read(&k->ring, width, height, surface_row_order(s), opt.background_none);
        break;
    }
    case kept_kind::sequence: {
        long long index = k->first + k->kept;
        picture_job job = picture_of(s, picture_destination::sequence_frame, k->pictures.format, origin, opt, false);
        // Each file names its frame, and the part of the timeline it came with.
        std::string part = k->count == k->timeline
                             ? formatted("frame %lld of a recording of %lld; ", index, k->timeline)
                             : formatted("frame %lld of frames %lld-%lld of a recording of %lld; ", index, k->first,
                                         k->first + k->count - 1, k->timeline);
        job.notes.description = part + job.notes.description;
        job.sequence = &k->pictures;
        job.index = index;
        keep_picture(&k->ring, &k->reading, &k->writer, std::move(job), s, g);
        break;
    }
    case kept_kind::benchmark: benchmark_frame_drawn(&k->bench, s); break;
    }
    ++k->kept;
}

void finish_kept_frames(kept_frames* k)
{
    switch (k->kind) {
    case kept_kind::none: break;
    case kept_kind::snapshot:
    case kept_kind::sequence:
        // Placed while the run ends (finish_pictures).
        while (reads_pending(&k->ring))
            hand_oldest_read(&k->ring, &k->reading, &k->writer);
        break;
    case kept_kind::recording:
        while (reads_pending(&k->ring))
            record_frame(&k->rec, finish_read(&k->ring));
        // ffmpeg's writer gives every frame back before the buffers go.
        finish_recording(&k->rec);
        release_ring(&k->ring);
        break;
    case kept_kind::benchmark: finish_benchmark(&k->bench); break;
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
    picture_job job = picture_of(s, picture_destination::pressed_frame, file_format::png, origin, opt,
                                 opt.background_none);
    job.directory = &k->frames_dir;
    // Named by the moment of the press, however long the writer takes.
    job.pressed_at = std::time(nullptr);
    keep_picture(&k->pressed_ring, &k->pressed_reading, &k->writer, std::move(job), s, nullptr);
}

void serve_pressed_frames(kept_frames* k)
{
    while (reads_pending(&k->pressed_ring))
        hand_oldest_read(&k->pressed_ring, &k->pressed_reading, &k->writer);
}

void place_pressed_frames(kept_frames* k)
{
    serve_pressed_frames(k);
    wait_for_pictures(k->writer);
}

void finish_pictures(kept_frames* k)
{
    serve_pressed_frames(k);
    wait_for_pictures(k->writer);
    tell_picture_failure(k->writer);
    end_picture_writer(&k->writer);
    // A recording's ring is ffmpeg's writer's, released when the recording
    // is finished; one abandoned is not waited for, whatever ffmpeg does.
    if (k->kind != kept_kind::recording)
        release_ring(&k->ring);
    release_ring(&k->pressed_ring);
    if (!kept_frames_complete(k))
        return;
    if (k->kind == kept_kind::snapshot && k->show_recipe) {
        std::printf("recipe = %s\n", k->snapshot_recipe.c_str());
        flush_output();
    } else if (k->kind == kept_kind::sequence) {
        finish_image_sequence(&k->pictures);
    }
}
