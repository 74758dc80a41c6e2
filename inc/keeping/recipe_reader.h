// SPDX-License-Identifier: MIT
// Reading back the recipe a file gyrel made carries (gyrel --recipe FILE),
// from the file's own bytes, whatever its name:
//   - a PNG or an APNG: the text chunk Description (tEXt, zTXt or iTXt);
//   - an SVG: its description, the <desc> element;
//   - an MP4: the comment of its metadata (moov/udta/meta/ilst, the
//     iTunes-style item "\xA9cmt" that ffmpeg's -metadata comment= writes);
//   - a WebM: the Matroska tag COMMENT;
//   - a GIF: its first comment extension.
// Only the metadata is read, and only as far as it is needed: the file is
// walked by its chunks, boxes, elements or blocks, skipping the frames'
// data.  A damaged file is read as far as it makes sense, and no further:
// a length that points past its end ends the walk.
#pragma once

#include <string>

struct file_recipe {
    int error = 0;               // the errno that kept the file from being read; 0 when it was read
    const char* kind = nullptr;  // "PNG", "APNG", "SVG", "MP4", "WebM" or "GIF"; nullptr for none of these
    bool found = false;          // it holds a recipe
    std::string recipe;          // the recipe, as written (UTF-8)
};

file_recipe read_file_recipe(const char* path);
