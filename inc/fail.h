// SPDX-License-Identifier: MIT
// What this module holds, in three parts: failing (fail, warn and the
// formatting they share), quoting the names a message is about, and the
// standard streams' bookkeeping (kept apart from the display's connection,
// and a failed write to standard output told at the end).
//
// Every failure the program detects ends the process at once: one line on
// standard error and exit status 1.  The lines themselves are the table in
// messages.h, which every caller names them from.  Messages of the
// program's own begin with "gyrel: "; the two fixed texts of the shader
// builder do not (a line of the program's own follows them), and GL info
// logs go to standard output (shader.h).
// There is no recovery and no logging.
#pragma once

#include "messages.h"

#include <string>

// Writes the formatted message (which carries its own newline) to standard
// error, runs the clean-ups registered with signals.h (a recording's
// ffmpeg, a named temporary) and exits with status 1.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Memory that cannot be had (the new handler): on the thread that runs
// main, fail with "out of memory"; on any other thread, throws
// std::bad_alloc, for the thread's owner to tell on its own thread, since
// only that thread may end the run.
[[noreturn]] void out_of_memory();

// Writes the formatted message to standard error and returns: for a
// failure the run survives (a frame that could not be saved).
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The formatted message as a string, for a caller that decides later
// where it goes (the command line's error).
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Length of the well-formed UTF-8 sequence at s[i] (1 for ASCII), 0 when
// the bytes there are no UTF-8: overlong forms, surrogates and code points
// above U+10FFFF are not well-formed.  *code_point, when asked for, gets
// the code point.
std::size_t utf8_length(const std::string& s, std::size_t i, unsigned* code_point = nullptr);

// name between two quote characters (" or '), as a message shows it.  A
// name that holds a control character (C0, DEL or C1), or bytes that are no
// UTF-8, is written in C's escapes instead (\n, \t, \033, ...; a backslash
// as \\ and the quote as \"), so that the message stays one line and cannot
// act on the terminal; every other name stands as it is.
std::string quoted_name(const std::string& name, char quote = '"');

// The same rule for a text that stands without quotes in a message, or a
// path printed on a line of its own: as it is, or in C's escapes when it
// holds a control character or bytes that are no UTF-8.
std::string escaped(const std::string& text);

// Standard output and standard error, when the program was started with
// either closed, are held by /dev/null opened read-only: every write there
// fails, as on the closed descriptor, and no file the program opens later
// (the display's connection, a snapshot) takes the descriptor and receives
// what was meant for the stream.  Called first.
void keep_standard_streams();

// Writes text to standard output; a failure is kept for finish_output.
// Any thread: a line written in one call is never cut by another's.
void put_output(const char* text);

// Flushes standard output, after each line the program writes there while
// it runs; the first failure is kept for finish_output.  Any thread.
void flush_output();

// Flushes standard output; a write that failed there, now or earlier (a
// full disk, a closed descriptor), ends the process as a failure, as GNU
// programs do.  Called before every ending with status 0.
void finish_output();
