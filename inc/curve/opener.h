// SPDX-License-Identifier: MIT
// The one way the program opens the files it reads: the shader files and
// the data file.
#pragma once

#include <cstdio>

// What a file is, as far as reading it goes.
enum class file_kind {
    file,    // a regular file or a block device: it can be sought and it ends
    stream,  // a pipe, FIFO, terminal or character device: its bytes come
             // when a writer sends them, and most cannot be rewound
};

// fopen(path, mode) for reading, except that:
//  - a directory is refused: fopen accepts one, and every read from it
//    would then fail;
//  - opening never blocks (a FIFO that no writer has opened yet);
//  - a terminal never becomes the controlling terminal.
// The descriptor stays non-blocking: that changes nothing for a file, and
// a stream's reads then never wait.  With kind given, *kind says which of
// the two the file is.  Returns nullptr with errno set (EISDIR for a
// directory) when the file cannot be had.
std::FILE* open_for_reading(const char* path, const char* mode, file_kind* kind = nullptr);

// The same for a descriptor the process was given (standard input): a
// stream on a duplicate of fd, which the caller keeps; its mode is left as
// it is.
std::FILE* adopt_for_reading(int fd, const char* mode, file_kind* kind = nullptr);
