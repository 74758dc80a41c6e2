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
#pragma once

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
