// SPDX-License-Identifier: MIT
// The data file of the file-driven mode, from its name on the command line
// to the bytes of each frame.
//
// Any file will do.  A file (regular, or a block device) is read three
// bytes an update through stdio and rewound at the update after the one
// that reached its end.  A stream (pipe, FIFO, terminal, character device)
// is read as its bytes arrive, never waiting and never rewound: a silent or
// absent writer never holds a frame.  "-" is standard input.
//
// A file's bytes for any frame follow from its size alone, so a run that
// draws a part of a recording puts the file where the frames before it
// would have left it (seek_data_file) instead of drawing them.  A stream's
// bytes depend on when they arrive: it cannot be cut.
#pragma once

#include <cstdint>
#include <cstdio>

// The name that stands for standard input.
inline constexpr char standard_input_name[] = "-";

struct data_file {
    std::FILE* fp = nullptr;  // open from start-up to shutdown
    bool is_stream = false;
    int next = 0;             // the index of the bytes that a stream's next byte fills: 0, 1 or 2
    long long offset = 0;     // where the next byte comes from: bytes into the file (a stream's so far)
    long long held_from = -1; // where the byte in file_data[0] came from; -1 while none has
    bool ended = false;       // a file's last read came up short: the next update starts over
};

// Opens path (relative to the working directory; "-" for standard input)
// without waiting for a writer and without taking a terminal as the
// controlling terminal.  A terminal is read even from the background: its
// reads fail there (and the curve keeps its bytes) rather than stop the
// process.  Ends the process with one line naming the file when it cannot
// be opened.
data_file open_data_file(const char* path);

// The next bytes into file_data[0..2], each frame: a file's next three
// (fewer at its end: the others keep their values); what has arrived of a
// stream's bytes that complete the current three, the stream's k-th byte
// always filling file_data[k % 3], however its writer's bytes are split.
void read_data_bytes(data_file* f, std::int8_t file_data[3]);

void close_data_file(data_file* f);

// Where the reading of a file stands after a number of updates: where each
// byte of file_data came from, and where the next update reads.
struct data_position {
    long long from[3] = {-1, -1, -1};  // each byte's offset in the file; -1: no read has filled it (zero)
    long long next = 0;                // where the next read starts, unless ...
    bool rewind = false;               // ... the last read came up short: the next one starts over at 0
};

// The position after `updates` updates of a file of size bytes whose first
// read starts at offset start (0, or where standard input was left): each
// update reads up to three bytes, a short read sets the end and changes
// only the bytes it delivers, and the update after it starts over at
// offset 0.  Pure arithmetic, whatever the count: a pass over the file is
// size / 3 full reads and one short read (of no byte when 3 divides size).
data_position data_position_after(long long size, long long start, long long updates);

// Puts f, before its first read, and file_data where `updates` updates
// from the start of the run would have left them, reading only the three
// bytes held then; bytes no update would have filled keep their values.
// 0, ESPIPE for a stream, or the errno of a failed read.
int seek_data_file(data_file* f, long long updates, std::int8_t file_data[3]);
