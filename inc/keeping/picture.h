// SPDX-License-Identifier: MIT
// Keeping a frame: the snapshot (--snapshot FILE) and the S key's frames.
//
// A snapshot is prepared at start-up, before any window, so that a name it
// cannot have is refused at once, and written once, from a frame the loop
// has drawn but not yet swapped; its frame is the one drawn with the
// program's clock standing at its moment (program_clock.h).  The S key
// saves a frame as gyrel-YYYYMMDD-HHMMSS.png (then -2, -3, ...) in the
// directory the program was started from; a failure there is one line on
// standard error, and the run goes on.  Both leave through file_place.h:
// never half a file under the name.
#pragma once

#include "encode.h"
#include "file_place.h"
#include "frame.h"
#include "gyrel.h"

#include <cstdint>
#include <ctime>
#include <string>

struct snapshot {
    file_target target;
    file_format format = file_format::png;
    double at = 0;       // seconds of the program's clock: the frame it keeps
    bool saved = false;
};

// Checks that name can be a snapshot: its extension (.png or .svg, in
// either case) and its place (file_place.h).  Ends the process with one
// line naming the file and the reason otherwise.
snapshot prepare_snapshot(const char* name, double at);

// Writes frame (and g's points, for an SVG) with its notes to the
// snapshot's file; ends the process with one line when that fails.
void save_snapshot(snapshot* shot, const frame_pixels& frame, const graph* g, const picture_notes& notes);

// The line that tells why the snapshot was not saved (error from
// save_picture), for a caller that tells it later.
std::string snapshot_failure(const snapshot* shot, int error);

// Writes frame (and g's points, for an SVG) with its notes to the prepared
// target t and puts it in place, replacing what stands there; nothing is
// left under the name or beside it on failure.  0 or errno (EEXIST: the
// name was taken meanwhile by what is never replaced).
int save_picture(file_target* t, file_format format, const frame_pixels& frame, const graph* g,
                 const picture_notes& notes);

// Where the S key saves its frames: the directory the program was started
// in.  Made at start-up.
file_target frames_directory();

// The S key: saves frame as a PNG with its notes in dir, named by the
// local time pressed_at, and prints its path and its recipe on standard
// output ("PATH: RECIPE") once it is in place; says why not on standard
// error otherwise, and returns.  Each line is one write, so that lines
// from another thread never cut into it.
void save_frame_in(file_target* dir, const frame_pixels& frame, const picture_notes& notes, std::time_t pressed_at);
