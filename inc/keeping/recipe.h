// SPDX-License-Identifier: MIT
// A picture's recipe: what made its frame, and the command that makes the
// same picture again.
//
// A frame's shape comes from the last parameter update before it, or from
// none (the first frame shows the starting shape, the same in both
// modes): in the clock-driven mode from the clock's reading then, in the
// file-driven mode from the three bytes then held.  The recipe names them,
// and the options that change the picture (its size when it is not 600 x
// 600 pixels, the colours when given), in one line:
//
//   the clock at 8.8 s; made again by: gyrel --snapshot=again.png --at=8.8
//   the bytes 0x12 0x34 0x56 at offset 3 of "data"; made again by:
//     printf '\022\064\126' >again.bytes && gyrel --snapshot=again.png --at=1 again.bytes
//   the starting shape; made again by: gyrel --snapshot=again.png
//
// (the second on one line).  A frame drawn on the standing clock (a
// snapshot) is made again to the bit, given the same shaders, driver and
// framebuffer size: the clock stands at the same moment, or the data file
// of those three bytes gives the same three bytes at any moment after 0.
// A frame of a watched run (the S key) names the clock's reading of its
// update, in as many digits as make that same number again; the clock
// moves while the update reads it five times, by a fraction of a
// microsecond, so that its remake is the same curve, the same to the bit
// unless one of those readings crossed a step of the float it is narrowed
// to.  Its data file's bytes make it again exactly.
#pragma once

#include "command_line.h"
#include "encode.h"

#include <cstdint>
#include <string>

struct frame_origin {
    bool updated = false;              // false until the first update: the starting shape
    double clock_s = 0;                // clock-driven: the update's reading, seconds
    const char* data_name = nullptr;   // file-driven: the data file as the user named it
    long long offset = -1;             // where the byte in bytes[0] came from; -1 for none
    std::int8_t bytes[3] = {0, 0, 0};  // file-driven: the bytes the update took
    bool standing = false;             // drawn on the standing clock (a snapshot) ...
    double moment_s = 0;               // ... at this moment
};

// The recipe, for a picture of width x height pixels in format.
std::string frame_recipe(const frame_origin& origin, const options& opt, int width, int height,
                         file_format format);

// The picture's notes: "gyrel VERSION", the recipe, and the colours it is
// drawn in.
picture_notes notes_for(const frame_origin& origin, const options& opt, int width, int height,
                        file_format format);
