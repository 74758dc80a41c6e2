// SPDX-License-Identifier: MIT
// What a run keeps of the frames it draws: the one seam between the frame
// loop and everything that keeps frames.
//
// A run keeps nothing of its own accord (it is watched), or a timeline of
// frames on the fixed clock (program_clock.h): frame k of the timeline
// stands at --at + k / --rate, and the run draws the frames it keeps, one
// after the other, then ends.  A snapshot is a timeline of one frame,
// saved as a picture (picture.h); a recording hands each frame to ffmpeg
// (record.h), or, under a picture's name, saves each as a picture of its
// own (image_sequence.h); a benchmark keeps only each frame's times
// (benchmark.h), after warm-up frames that stand at its first frame's
// moment.  A run may keep a part of the timeline (--frames, --chunk:
// frame_range.h), its frames standing where they stand in the whole.
// Whatever keeps them, the frame loop does the same: before the first
// frame it stands the clock at kept_moment, after each frame's draw pass
// it calls keep_frame, which reads the frame back and hands it on (or, for
// the benchmark, notes its times), and once kept_frames_complete it calls
// finish_kept_frames and ends, and once the loop has ended, finish_pictures.
// Every kept frame comes back through a ring of pixel buffers
// (readback.h): frame k's read starts after its draw pass and is finished
// after frame k + 1's, and its rows are handed over then, in order, the
// last ones at the finish, without a copy: to ffmpeg's writer
// thread for a recording (record.h), to the picture writer's thread for a
// snapshot or a sequence (picture_writer.h), which encode and place them
// while the next frames are drawn.  An SVG needs no pixels: the frame's
// points go to the writer instead.  The S key keeps single frames of a
// watched run through here too (save_pressed_frame, then
// serve_pressed_frames in the frames after it), on the watched clock,
// with a ring of its own and the same writer.
//
// Everything that can be checked before a window is checked by
// prepare_kept_frames (names, places, ffmpeg): each failure ends the
// process with one line.  A failure found by a writer is told the same
// way, when the next frame is kept or at the finish.  Read-back and
// encoding happen behind keep_frame: the loop never sees how.
#pragma once

#include "benchmark.h"
#include "command_line.h"
#include "file_place.h"
#include "gyrel.h"
#include "image_sequence.h"
#include "picture.h"
#include "picture_writer.h"
#include "readback.h"
#include "recipe.h"
#include "record.h"
#include "surface.h"

#include <deque>

enum class kept_kind { none, snapshot, recording, sequence, benchmark };

struct kept_frames {
    kept_kind kind = kept_kind::none;
    // The timeline: frame k stands at at + k / rate.
    double at = 0;          // seconds of the program's clock
    int rate = 30;          // frames a second
    long long first = 0;    // the first frame kept, by its index on the timeline
    long long count = 0;    // frames kept
    long long kept = 0;     // frames kept so far
    long long timeline = 0;  // frames of the whole recording
    bool from_shape = false;  // --shape: frame 0 shows it, at any moment
    bool show_recipe = false;  // --info: a snapshot's recipe, once saved
    snapshot shot;          // the snapshot's
    std::string snapshot_recipe;  // what its file carries, for --info once it is saved
    recording rec;          // the recording's
    readback_ring ring;     // the kept frames on their way back from the driver
    std::deque<picture_job> reading;  // the pictures whose pixels are in the ring, oldest first
    image_sequence pictures;  // the sequence's
    benchmark_run bench;    // the benchmark's
    file_target frames_dir;  // the S key's: the directory the program was started in
    readback_ring pressed_ring;  // the S key's frames on their way back
    std::deque<picture_job> pressed_reading;
    picture_writer* writer = nullptr;  // the pictures' and the S key's, from the first one handed over
};

// Checks what the options ask to keep, before any window.
kept_frames prepare_kept_frames(const options& opt);

// Whether the first kept frame takes the parameter update at its moment
// before it is drawn: every frame after the clock's 0 does, but a run
// from --shape shows the shape in frame 0 at any moment.
bool first_kept_frame_updates(const kept_frames* k);

// The parameter updates the whole timeline's run makes before the update
// at the first kept frame's moment: what a part of the timeline finds
// its data file after (data_file.h).  Frame j of the whole run shows j
// updates, and one more when the timeline starts after 0 (frame 0 then
// takes the update at --at), but from --shape, whose frame 0 takes none.
long long updates_before_first_kept(const kept_frames* k);

// Whether the run keeps a timeline on the fixed clock (and ends after it).
bool on_fixed_clock(const kept_frames* k);

// Seconds of the program's clock where the next kept frame stands.
double kept_moment(const kept_frames* k);

bool kept_frames_complete(const kept_frames* k);

// Before a kept frame's clear: what a keeper measures of the whole frame
// starts here.
void kept_frame_begins(kept_frames* k);

// After the draw pass of the next frame of the timeline, before the
// buffers are swapped: the frame is read back and handed on.  Ends the
// process with one line when that fails.
void keep_frame(kept_frames* k, const surface* s, const graph* g, const frame_origin& origin, const options& opt);

// Once the last frame is kept: what is still on its way back from the
// driver is handed on; a recording is finished and placed, and said on
// standard output.  A picture is placed while the run ends
// (finish_pictures).
void finish_kept_frames(kept_frames* k);

// The surface closed before the last frame was kept: nothing is left, and
// the process ends with one line.  Returns when nothing was being kept.
void abandon_kept_frames(kept_frames* k);

// The S key: the frame just drawn is read back, to be saved in the
// directory the program was started in (picture.h), and the run goes on.
void save_pressed_frame(kept_frames* k, const surface* s, const frame_origin& origin, const options& opt);

// After every frame's draw pass: the frames the S key asked for before,
// read back meanwhile, go to the writer, which says each is saved once it
// is.  Makes no call at all while none is on its way.
void serve_pressed_frames(kept_frames* k);

// The S key's frames pressed so far handed over and placed, drawing
// nothing: before a run whose display was lost ends with its line.
void place_pressed_frames(kept_frames* k);

// After the loop, before the surface is released: every picture still on
// its way (a snapshot, a sequence's last frames, the S key's frames) is
// placed, the writer ended, and what was kept said on standard output (a
// sequence's saved line, a snapshot's recipe with --info); the writer's
// failure ends the process with its one line.
void finish_pictures(kept_frames* k);
