// SPDX-License-Identifier: MIT
// Recording the animation (--record FILE) through the ffmpeg program.
//
// A recording is prepared at start-up, before any window: FILE's extension
// names the format (.mp4: H.264 in yuv420p, its index at the front; .webm:
// VP9; .gif: each frame with a palette made from its own colours, which
// keeps them exact; .apng: lossless; in any case), its place is checked as a
// snapshot's is (file_place.h), and ffmpeg must be found on the PATH.  Each
// failure ends the process with one line.
//
// Frame k of the recording is the frame drawn with the program's clock
// standing at at + k / rate (recording_moment); the caller draws it, reads
// it back and hands it over.  The first frame handed over starts ffmpeg at
// its size; every later one must have that size.  The frames go to
// ffmpeg's standard input as raw RGBA through a pipe, written by a thread
// of their own straight from the read-back ring's buffers (readback.h),
// so that the frame loop pays for starting the read-back and not for
// copying, converting or encoding the frame.  ffmpeg writes the file on a descriptor it is handed (never a
// name it could read as an option or a protocol) that file_place.h opened:
// nothing is under FILE until the whole recording is placed there.
// ffmpeg's messages never reach the terminal: they are kept, and the last
// one tells why when it fails, its control characters escaped.  ffmpeg has
// failed when it says anything, when it ends with a status other than 0 or
// by a signal, and when it ends well having written nothing; a failure is
// told at the next frame handed over, not once every frame is drawn.
//
// While ffmpeg runs, every signal that ends the process ends it first, and
// so does every failure (signals.h): nothing is left under FILE or beside
// it.  When standard
// error is a terminal, one line there, rewritten in place, tells the
// progress.
#pragma once

#include "command_line.h"
#include "file_place.h"
#include "formats.h"
#include "frame.h"
#include "readback.h"

#include <string>

// The frames on their way to ffmpeg, while it runs (record.cpp).
struct encoder;

struct recording {
    file_target target;
    file_format format = file_format::mp4;
    std::string ffmpeg;  // the program found on the PATH
    double at = 0;       // seconds of the program's clock: frame 0's moment
    int rate = 30;       // frames a second
    int frames = 0;      // frames the recording holds
    int sent = 0;        // frames handed over so far
    int width = 0, height = 0;  // the frames' size, from the first
    bool alpha = false;  // the frames have it (a background of none), from the first
    std::string recipe;  // what the file carries, set before the first frame
    bool show_progress = false;  // standard error is a terminal
    encoder* running = nullptr;  // from the first frame to the end
};

// Checks everything that can be checked before a window: the extension,
// the place (file_place.h) and ffmpeg.  Ends the process with one line
// naming the file otherwise.
recording prepare_recording(const char* name, const options& opt);

// Seconds of the program's clock for the next frame to hand over: at + k /
// rate for frame k.
double recording_moment(const recording* r);

bool recording_complete(const recording* r);

// Hands the next frame over, starting ffmpeg with the first; its rows are
// released once written.  Ends the process with one line, leaving
// nothing, when ffmpeg has failed or the frame's size is not the first
// one's.
void record_frame(recording* r, frame_rows frame);

// Once every frame is handed over: waits for ffmpeg, puts the file in
// place and says so on standard output.  Ends the process with one line,
// leaving nothing, when ffmpeg or the placing fails.
void finish_recording(recording* r);

// The window was closed before the last frame: ends ffmpeg, leaves nothing
// and ends the process with one line.
[[noreturn]] void abandon_recording(recording* r);
