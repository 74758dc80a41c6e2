#include "fail.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void fail(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::exit(1);
}

std::FILE* open_for_reading(const char* path, const char* mode, bool* is_stream)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat st{};
    int error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    std::FILE* fp = nullptr;
    if (error == 0) {
        if (is_stream)
            *is_stream = !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode);
        // O_NONBLOCK was for the open alone; reads block as after fopen.
        int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
            error = errno;
        else if (!(fp = fdopen(fd, mode)))
            error = errno;
    }
    if (!fp) {
        close(fd);
        errno = error;
    }
    return fp;
}
