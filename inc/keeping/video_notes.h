// SPDX-License-Identifier: MIT
// What ffmpeg's GIF and APNG muxers leave out of a recording, added to the
// finished file before it takes its name (record.h): the recipe, and a
// GIF's exact timing.  An MP4 or a WebM takes its recipe from ffmpeg
// itself (-metadata comment=).
//
//   - A GIF gets its recipe as a comment extension, just before its
//     trailer (GIF89a lets a comment stand wherever a block may), and the
//     delay of each frame set so that the frames together last exactly
//     frames / rate: a GIF counts a frame's delay in whole hundredths of a
//     second, and frame k lasts round(100 (k + 1) / rate) - round(100 k /
//     rate) hundredths (3, 4, 3, 3, 4, 3 ... at 30 fps, where ffmpeg's
//     muxer rounds each on its own and ends up a hundredth long).
//   - An APNG gets its recipe as the text chunk Description (tEXt, or
//     iTXt where the text is not ASCII), just before its IEND chunk, where
//     a PNG may hold text after its frames.  Neither shifts a byte that
//     ffmpeg wrote: each replaces the file's last bytes, the trailer or the
//     IEND chunk, with what it adds and the same ending.
//
// Each function works on the file as written so far through fd, a
// descriptor open for writing, and returns 0 or the errno that says why
// not (EINVAL for a file that is not what its format says).
#pragma once

#include <string>

int finish_gif(int fd, int rate, const std::string& recipe);

int finish_apng(int fd, const std::string& recipe);

// The hundredths of a second that frame k of a GIF at rate frames a
// second lasts.
int gif_frame_delay(long long k, int rate);
