// SPDX-License-Identifier: MIT
#include "opener.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Opens a path for reading and sorts it into file or stream; on failure, a directory included, it
// returns null with errno set.
std::FILE* open_for_reading(const char* path, const char* mode, file_kind* kind)
{
    // With O_NONBLOCK, opening a FIFO that has no writer returns at once.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
