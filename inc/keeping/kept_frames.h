// SPDX-License-Identifier: MIT
// What a run keeps of the frames it draws: the one seam between the frame
// loop and everything that keeps frames.
//
// A run keeps nothing of its own accord (it is watched), or a timeline of
// frames on the fixed clock (program_clock.h): frame k of the timeline
// stands at --at + k / --rate, and the run draws the frames it keeps, one
// after the other, then ends.  A snapshot is a timeline of one frame,
// saved as a picture (picture.h); a recording hands each frame to ffmpeg
// (record.h).  Whatever keeps them, the frame loop does the same: before
// the first frame it stands the clock at kept_moment, after each frame's
// draw pass it calls keep_frame, which reads the frame back and hands it
// on, and once kept_frames_complete it calls finish_kept_frames and ends.
// A recording's frames come back through a ring of pixel buffers
// (readback.h): frame k is copied while frame k + 1 is drawn, and handed
// to ffmpeg's writer then, in order; the last ones at the finish.
// The S key keeps single frames of a watched run through here too
// (save_pressed_frame), on the watched clock.
//
// Everything that can be checked before a window is checked by
// prepare_kept_frames (names, places, ffmpeg): each failure ends the
// process with one line.  Read-back and encoding happen behind keep_frame:
// the loop never sees how.
#pragma once

#include "command_line.h"
#include "file_place.h"
#include "gyrel.h"
#include "picture.h"
#include "readback.h"
#include "recipe.h"
#include "record.h"
#include "surface.h"

enum class kept_kind { none, snapshot, recording };

struct kept_frames {
    kept_kind kind = kept_kind::none;
    // The timeline: frame k stands at at + k / rate.
    double at = 0;          // seconds of the program's clock
    int rate = 30;          // frames a second
    long long first = 0;    // the first frame kept, by its index on the timeline
    long long count = 0;    // frames kept
    long long kept = 0;     // frames kept so far
    bool show_recipe = false;  // --info: a snapshot's recipe, once saved
    snapshot shot;          // the snapshot's
    recording rec;          // the recording's
    readback_ring ring;     // the recording's frames on their way back from the driver
    file_target frames_dir;  // the S key's: the directory the program was started in
};

// Checks what the options ask to keep, before any window.
kept_frames prepare_kept_frames(const options& opt);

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

// Once the last frame is kept: what is still on its way is finished and
// placed, and said on standard output.
void finish_kept_frames(kept_frames* k);

// The surface closed before the last frame was kept: nothing is left, and
// the process ends with one line.  Returns when nothing was being kept.
void abandon_kept_frames(kept_frames* k);

// The S key: the frame just drawn, saved in the directory the program was
// started in (picture.h), and the run goes on.
void save_pressed_frame(kept_frames* k, const surface* s, const frame_origin& origin, const options& opt);
