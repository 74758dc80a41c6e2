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

// Where the S key saves its frames: the directory the program was started
// in.  Made at start-up.
file_target frames_directory();

// The S key: saves frame as a PNG with its notes in dir and prints its
// path and its recipe on standard output ("PATH: RECIPE"); says why not on
// standard error otherwise, and returns.
void save_frame_in(file_target* dir, const frame_pixels& frame, const picture_notes& notes);
