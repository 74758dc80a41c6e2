// SPDX-License-Identifier: MIT
// The names of an image sequence: a --record name of a picture format
// (.png, .svg) that holds a printf-style %d or %0Nd is one file a frame,
// numbered by the frame's index on the recording's whole timeline, so
// that the files of separately drawn parts fall into one sequence, as
// ffmpeg's image2 and the render farms number them.
//
// The name holds exactly one integer conversion, %d or %0Nd (N from 1 to
// 18: the number padded with zeros to N digits, and wider when it needs
// to be), in its last component; "%%" stands for a percent sign.  Any
// other use of "%" is refused, as is a number in a directory's name
// ("frames%d/../x.png" would write every frame to one file).  Distinct
// frames then get distinct names in one directory: none overwrites
// another.
//
// A recording kept as pictures writes each frame as a snapshot is written
// (picture.h, file_place.h): nothing is under a frame's name until that
// frame is whole.  A picture name without a number keeps a recording of
// one frame; more frames under it would overwrite one another.
#pragma once

#include "encode.h"
#include "frame.h"
#include "gyrel.h"

#include <string>

struct name_pattern {
    std::string before, after;  // the name around the number, "%%" already read as "%"
    int width = 0;              // digits at least, zero-padded; 0 for %d
};

enum class pattern_refusal {
    none,
    not_one_conversion,  // a "%" that is not %d, %0Nd or %%, or more than one conversion, or none
    number_in_directory, // the conversion stands before the last "/"
};

// Whether name holds a "%" at all: a picture name without one is a single
// picture.
bool names_a_sequence(const std::string& name);

// The pattern name holds, or why it is refused.
pattern_refusal parse_name_pattern(const std::string& name, name_pattern* pattern);

// The name of timeline frame k.
std::string sequence_name(const name_pattern& pattern, long long k);

// A recording kept as pictures.
struct image_sequence {
    std::string name;  // as the user gave it, for messages
    file_format format = file_format::png;
    bool numbered = false;  // the name holds the number; else it names the one picture
    name_pattern pattern;
    long long first = 0, count = 0;  // the timeline frames it keeps
    int rate = 30;                    // frames a second, for the line that says it is saved
};

// Checks name (of format) for the timeline frames first ... first + count
// - 1 at rate: its pattern, and the place of the first frame's file
// (file_place.h), before any window.  Ends the process with one line
// naming the file otherwise.
image_sequence prepare_image_sequence(const char* name, file_format format, long long first, long long count,
                                      int rate);

// The file name of timeline frame k.
std::string frame_file_name(const image_sequence* s, long long k);

// Saves timeline frame k with its notes (and g's points, for an SVG)
// under its name: 0, or the errno that kept it from its place (the frames
// saved before it stay).
int save_sequence_frame(const image_sequence* s, long long k, const frame_pixels& frame, const graph* g,
                        const picture_notes& notes);

// The line that tells why frame k was not saved (error from
// save_sequence_frame).
std::string sequence_frame_failure(const image_sequence* s, long long k, int error);

// Once the last frame is saved: says so on standard output.
void finish_image_sequence(const image_sequence* s);
