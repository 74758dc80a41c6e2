// SPDX-License-Identifier: MIT
#include "data_file.h"

#include "fail.h"
#include "opener.h"
#include "signals.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

data_file open_data_file(const char* path)
{
    // Standard input is taken as it is (a pipe, a socket, a terminal, a
    // file where the caller left it), through a descriptor of its own; its
    // file description is the caller's, so it stays blocking, and reads
    // wait for nothing because they come only once poll says bytes are there.
    bool is_stdin = std::strcmp(path, standard_input_name) == 0;
    file_kind kind = file_kind::file;
    data_file f;
    f.fp = is_stdin ? adopt_for_reading(STDIN_FILENO, "r", &kind) : open_for_reading(path, "r", &kind);
    if (!f.fp)
        fail(message::data_file_unopened, quoted_name(path).c_str(), std::strerror(errno));
    f.is_stream = kind == file_kind::stream;
    // Standard input may be a file its caller left part way in: offsets
    // count from the file's start, where it starts over.
    if (!f.is_stream && is_stdin)
        f.offset = std::max(0L, std::ftell(f.fp));
    // A process in the background that reads its terminal is stopped by
    // SIGTTIN until brought to the foreground, and could not draw or end
    // meanwhile.  Ignored, the read fails with EIO instead.
    if (f.is_stream && isatty(fileno(f.fp)))
        ignore_signal(SIGTTIN);
    return f;
}

void read_data_bytes(data_file* f, std::int8_t file_data[3])
{
    if (!f->is_stream) {
        if ((f->ended || std::feof(f->fp)) && std::fseek(f->fp, 0, SEEK_SET) == 0) {
            f->offset = 0;
            f->ended = false;
        }
        // A short read changes only the bytes it delivers.
        std::size_t n = std::fread(file_data, 1, 3, f->fp);
        if (n > 0)
            f->held_from = f->offset;
        f->offset += static_cast<long long>(n);
        return;
    }
    // stdio is bypassed: its buffer would drain the stream ahead of the
    // frames.  Nothing arrived yet, the writer gone (end of file) or an
    // error: nothing changes.  A stream opened by its name is non-blocking
    // as well, so that a reader beside this one that takes the bytes poll
    // saw cannot hold the frame.
    pollfd ready{fileno(f->fp), POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0)
        return;
    ssize_t n = read(fileno(f->fp), file_data + f->next, std::size_t(3 - f->next));
    if (n <= 0)
        return;
    if (f->next == 0)
        f->held_from = f->offset;
    f->offset += n;
    f->next = int((f->next + n) % 3);
}

namespace {

// What update v (from 1) of the run reads: from where, and how many bytes.
struct data_read {
    long long offset = 0;
    int n = 0;
};

data_read read_of_update(long long size, long long start, long long v)
{
    // The first pass runs from start, every later one from 0; each is its
    // full reads and one short read, which ends it.
    long long first_left = std::max(0LL, size - start);
    long long first_full = first_left / 3;
    if (v <= first_full + 1) {
        long long j = v - 1;
        return j < first_full ? data_read{start + 3 * j, 3} : data_read{start + 3 * j, int(first_left % 3)};
    }
    long long full = size / 3;
    long long j = (v - first_full - 2) % (full + 1);
    return j < full ? data_read{3 * j, 3} : data_read{3 * j, int(size % 3)};
}

}  // namespace

data_position data_position_after(long long size, long long start, long long updates)
{
    data_position p;
    p.next = start;
    if (updates <= 0)
        return p;
    data_read last = read_of_update(size, start, updates);
    p.next = last.offset + last.n;
    p.rewind = last.n < 3;
    // A byte the last read left alone was filled by the read before it: a
    // short read follows a full one, or (in a file of fewer than three
    // bytes, which no read fills) a read no longer than itself.
    for (int i = 0; i < 3; ++i)
        for (long long v = updates; v >= 1 && v > updates - 2; --v)
            if (data_read r = read_of_update(size, start, v); r.n > i) {
                p.from[i] = r.offset + i;
                break;
            }
    return p;
}

int seek_data_file(data_file* f, long long updates, std::int8_t file_data[3])
{
    if (f->is_stream)
        return ESPIPE;
    int fd = fileno(f->fp);
    long long start = std::ftell(f->fp);
    // A block device's size is where its end is: fstat gives it none.
    off_t end = lseek(fd, 0, SEEK_END);
    if (start < 0 || end < 0)
        return errno;
    data_position p = data_position_after(end, start, updates);
    for (int i = 0; i < 3; ++i) {
        if (p.from[i] < 0)
            continue;
        ssize_t n = pread(fd, file_data + i, 1, off_t(p.from[i]));
        if (n != 1)
            return n < 0 ? errno : EIO;
    }
    if (std::fseek(f->fp, long(p.next), SEEK_SET) != 0)
        return errno;
    f->offset = p.next;
    f->ended = p.rewind;
    f->held_from = p.from[0];
    return 0;
}

void close_data_file(data_file* f)
{
    std::fclose(f->fp);
    f->fp = nullptr;
}
