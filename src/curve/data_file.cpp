// SPDX-License-Identifier: MIT
#include "data_file.h"

#include "fail.h"
#include "opener.h"
#include "signals.h"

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
        if (std::feof(f->fp) && std::fseek(f->fp, 0, SEEK_SET) == 0)
            f->offset = 0;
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

void close_data_file(data_file* f)
{
    std::fclose(f->fp);
    f->fp = nullptr;
}
