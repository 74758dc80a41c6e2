// SPDX-License-Identifier: MIT
// Pictures encoded, written and placed on a thread of their own: a
// snapshot, an image sequence's frames and the S key's frames, so that
// the thread that draws pays for starting their read-back and no more.
//
// The frame loop hands each picture over as a job: a PNG's pixels as the
// read-back ring gives them (readback.h: still in the ring's buffer, which
// the writer releases once it has turned them into the picture's rows),
// or an SVG's curve (a copy of the frame's points), and where it goes.
// One writer takes the jobs in the order they came and places each file
// before it starts the next, so that files appear in that order (the S
// key's names count up as its presses did).  At most most_waiting_pictures
// jobs wait beside the one being written: handing one more over waits
// until the writer takes one.  None is ever dropped while the run goes on.
//
// The writer never ends the process itself.  The first failure of a
// snapshot or of a sequence's frame is kept, as the one line that tells
// it (the jobs after it are dropped; files placed before it stay), and
// the thread that draws tells it with status 1 when it next hands a
// picture over, or once it has waited for the writer at the end.  An S
// key's frame is told by the writer: its path and recipe on standard
// output once its file is in place, or why not on standard error, and the
// run goes on.  Where no thread can be had (under a limit on memory), each
// picture is written by the thread that hands it over, in the same order
// and with the same lines.  The writer starts with its first job, with
// every ending signal blocked (signals.h), so that a signal's clean-ups
// run on the thread that draws; the files it makes are registered with
// them as any writer's are (file_place.h).
#pragma once

#include "encode.h"
#include "file_place.h"
#include "gyrel.h"
#include "image_sequence.h"
#include "picture.h"
#include "readback.h"

#include <ctime>
#include <string>
#include <vector>

// Jobs waiting for the writer beside the one it writes.
constexpr int most_waiting_pictures = 2;

enum class picture_destination { snapshot, sequence_frame, pressed_frame };

struct picture_job {
    picture_destination to = picture_destination::snapshot;
    file_format format = file_format::png;
    int width = 0, height = 0;  // the picture's, in pixels
    picture_notes notes;
    // A PNG's pixels, mapped until the writer has turned them into its
    // rows, with (4) or without (3) their alpha.
    frame_rows rows;
    int channels = 3;
    // An SVG's curve: the frame's points, and the shape they were placed by.
    graph curve{};
    std::vector<point> points;
    // Where it goes.
    snapshot* shot = nullptr;                  // a snapshot: its prepared file
    const image_sequence* sequence = nullptr;  // a sequence's frame: its names, and the frame's index
    long long index = 0;
    file_target* directory = nullptr;          // an S key's frame: the directory, and when it was pressed
    std::time_t pressed_at = 0;
};

// The writer's thread and its queue (picture_writer.cpp).
struct picture_writer;

// A job for the SVG of g's frame of width x height pixels: its points copied.
void take_curve(picture_job* job, const graph* g);

// Hands job over, starting the writer (into *writer) with the first;
// waits while most_waiting_pictures wait.
void hand_picture(picture_writer** writer, picture_job job);

// The line that tells the first failure of a snapshot or a sequence's
// frame; "" while there is none.  Needs no writer.
std::string picture_failure(picture_writer* writer);

// Waits until every job handed over is done: its file placed (or its
// failure kept).  Needs no writer.
void wait_for_pictures(picture_writer* writer);

// Waits until every job is done, then ends the writer's thread; *writer
// is none again.  Needs no writer.
void end_picture_writer(picture_writer** writer);
