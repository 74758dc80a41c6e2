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
// its size; every later one must have that size.  The frames go to ffmpeg's
// standard input as raw RGB through a pipe, written by a thread of their
// own, so that the frame loop pays for the read-back and not for the
// encoding.  ffmpeg writes the file on a descriptor it is handed (never a
// name it could read as an option or a protocol) that file_place.h opened:
// nothing is under FILE until the whole recording is placed there.
// ffmpeg's messages never reach the terminal: they are kept, and the last
// one tells why when it fails.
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

// Hands the next frame over, starting ffmpeg with the first.  Ends the
// process with one line, leaving nothing, when ffmpeg has failed or the
// frame's size is not the first one's.
void record_frame(recording* r, frame_pixels frame);

// Once every frame is handed over: waits for ffmpeg, puts the file in
// place and says so on standard output.  Ends the process with one line,
// leaving nothing, when ffmpeg or the placing fails.
void finish_recording(recording* r);

// The window was closed before the last frame: ends ffmpeg, leaves nothing
// and ends the process with one line.
[[noreturn]] void abandon_recording(recording* r);
