#include "fail.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <sys/stat.h>

void fail(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::exit(1);
}

std::FILE* open_for_reading(const char* path, const char* mode)
{
    std::FILE* fp = std::fopen(path, mode);
    if (!fp)
        return nullptr;
    struct stat st{};
    if (fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(fp);
        errno = EISDIR;
        return nullptr;
    }
    return fp;
}
