// SPDX-License-Identifier: MIT
// The formats a kept frame can be saved in, in one table that the parser,
// the encoders and the recipes all read: each format's extension, whether
// it is a still picture or a video, whether a transparent background
// survives in it, and the highest rate it plays as recorded.
//
// A still picture (.png, .svg) is written by the program itself
// (encode.h); a video (.mp4, .webm, .gif, .apng) by the ffmpeg program
// (record.h), which its row names the muxer of.  The name's extension, in
// any case, says the format.
#pragma once

#include <string>

enum class file_format { png, svg, mp4, webm, gif, apng };

enum class format_kind { picture, video };

struct file_format_info {
    file_format format;
    const char* extension;     // with its dot, in lower case
    format_kind kind;
    const char* muxer;         // ffmpeg's, for a video; nullptr for a picture
    bool holds_alpha;          // a transparent background survives in it
    // The highest rate, frames a second, it plays back as recorded: a GIF
    // counts each frame's delay in whole hundredths of a second, and
    // players take delays below two hundredths as a tenth.  0 for a still
    // picture.
    int highest_rate_fps;
};

inline constexpr file_format_info file_formats[] = {
    {file_format::png, ".png", format_kind::picture, nullptr, true, 0},
    {file_format::svg, ".svg", format_kind::picture, nullptr, true, 0},
    {file_format::mp4, ".mp4", format_kind::video, "mp4", false, 240},
    {file_format::webm, ".webm", format_kind::video, "webm", true, 240},
    {file_format::gif, ".gif", format_kind::video, "gif", false, 50},
    {file_format::apng, ".apng", format_kind::video, "apng", true, 240},
};

// The row of the format a file's name asks for by its extension (after
// the last slash, in any case); nullptr for none.
const file_format_info* format_for_name(const std::string& name);

// The row of a format.
const file_format_info& format_info(file_format format);

// The extensions of one kind, as a message lists them: ".png or .svg",
// ".mp4, .webm, .gif or .apng".
std::string extensions_of(format_kind kind);
