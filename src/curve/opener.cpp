// SPDX-License-Identifier: MIT
#include "opener.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A stream on fd, which it takes over; nullptr with errno set for a
// directory or a descriptor that cannot be had.
std::FILE* stream_on(int fd, const char* mode, file_kind* kind)
{
    if (fd < 0)
        return nullptr;
    struct stat st{};
    int error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    std::FILE* fp = error == 0 ? fdopen(fd, mode) : nullptr;
    if (!fp) {
        if (error == 0)
            error = errno;
        close(fd);
        errno = error;
        return nullptr;
    }
    if (kind)
        *kind = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode) ? file_kind::file : file_kind::stream;
    return fp;
}

}  // namespace

std::FILE* open_for_reading(const char* path, const char* mode, file_kind* kind)
{
    return stream_on(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), mode, kind);
}

std::FILE* adopt_for_reading(int fd, const char* mode, file_kind* kind)
{
    return stream_on(fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1), mode, kind);
}
