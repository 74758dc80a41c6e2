// How the program ends when it detects a failure, and the one way it opens
// the files it reads.
//
// Every failure the program detects ends the process at once: one line on
// standard error and exit status 1.  There is no recovery and no logging;
// GL info logs are the one exception and go to standard output (shader.h).
#pragma once

#include <cstdio>

// Writes the formatted message (which carries its own newline) to standard
// error and exits with status 1.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// fopen(path, mode) for reading, except that:
//  - a directory is refused: fopen accepts one, and every read from it
//    would then fail;
//  - opening never blocks (a FIFO that no writer has opened yet);
//  - a terminal never becomes the controlling terminal.
// The stream returned blocks on reads, as after fopen.  With is_stream
// given, *is_stream says whether the file is a stream (a pipe, a FIFO, a
// terminal, a character device) rather than a regular file or a block
// device.  Returns nullptr with errno set (EISDIR for a directory) when the
// file cannot be had.
std::FILE* open_for_reading(const char* path, const char* mode, bool* is_stream = nullptr);
