// SPDX-License-Identifier: MIT
// refuse_tmpfile: an LD_PRELOAD library that makes the process it is loaded
// into see a file system without anonymous temporaries, as some network,
// FUSE and vfat mounts are: every open or openat asked for an O_TMPFILE
// fails with EOPNOTSUPP (or the errno named by GYREL_TMPFILE_ERRNO:
// EOPNOTSUPP, EISDIR or EINVAL, as kernels and file systems without them
// answer, or EACCES, a refusal for another reason), and makes nothing.
// Every other open goes to the C library as it was asked, so the program's
// writers run for real on the real file system, only without O_TMPFILE.
//
// The refusals are the preloaded program's alone: the library takes
// LD_PRELOAD out of the environment as it is loaded, so that the programs
// the program starts (ffmpeg) run as they always do.  A test that starts
// the program through another command (nohup, prlimit) preloads the
// library at the last step, through env.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>

namespace {

// O_TMPFILE includes O_DIRECTORY: only both bits ask for an anonymous file.
bool asks_for_tmpfile(int flags)
{
    return (flags & O_TMPFILE) == O_TMPFILE;
}

// O_CREAT and O_TMPFILE are the flags that take a mode.
bool takes_mode(int flags)
{
    return (flags & O_CREAT) != 0 || asks_for_tmpfile(flags);
}

int refusal_errno()
{
    static const int chosen = [] {
        static constexpr struct {
            const char* name;
            int value;
        } known[] = {{"EOPNOTSUPP", EOPNOTSUPP}, {"EISDIR", EISDIR}, {"EINVAL", EINVAL}, {"EACCES", EACCES}};
        const char* asked = std::getenv("GYREL_TMPFILE_ERRNO");
        if (!asked || !*asked)
            return EOPNOTSUPP;
        for (const auto& k : known)
            if (std::strcmp(asked, k.name) == 0)
                return k.value;
        // A test that names another is broken, not a result.
        std::fprintf(stderr, "refuse_tmpfile: unknown GYREL_TMPFILE_ERRNO %s\n", asked);
        std::abort();
    }();
    return chosen;
}

template <class Fn>
Fn next(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

using open_fn = int (*)(const char*, int, ...);
using openat_fn = int (*)(int, const char*, int, ...);
using open_2_fn = int (*)(const char*, int);
using openat_2_fn = int (*)(int, const char*, int);

// The one place a refusal is made: -1 with errno set for an O_TMPFILE.
bool refused(int flags)
{
    if (!asks_for_tmpfile(flags))
        return false;
    errno = refusal_errno();
    return true;
}

__attribute__((constructor)) void leave_children_alone()
{
    unsetenv("LD_PRELOAD");
}

}  // namespace

extern "C" {

// The mode is read only when the flags carry one, as the C library reads it.
#define MODE_OF(flags, last)                     \
    mode_t mode = 0;                             \
    if (takes_mode(flags)) {                     \
        std::va_list args;                       \
        va_start(args, last);                    \
        mode = mode_t(va_arg(args, unsigned));   \
        va_end(args);                            \
    }

int open(const char* path, int flags, ...)
{
    MODE_OF(flags, flags);
    static auto real = next<open_fn>("open");
    return refused(flags) ? -1 : real(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    MODE_OF(flags, flags);
    static auto real = next<open_fn>("open64");
    return refused(flags) ? -1 : real(path, flags, mode);
}

int openat(int dir_fd, const char* path, int flags, ...)
{
    MODE_OF(flags, flags);
    static auto real = next<openat_fn>("openat");
    return refused(flags) ? -1 : real(dir_fd, path, flags, mode);
}

int openat64(int dir_fd, const char* path, int flags, ...)
{
    MODE_OF(flags, flags);
    static auto real = next<openat_fn>("openat64");
    return refused(flags) ? -1 : real(dir_fd, path, flags, mode);
}

// The fortified entry points, which callers built with _FORTIFY_SOURCE
// reach for an open without a mode.
int __open_2(const char* path, int flags)
{
    static auto real = next<open_2_fn>("__open_2");
    return refused(flags) ? -1 : real(path, flags);
}

int __open64_2(const char* path, int flags)
{
    static auto real = next<open_2_fn>("__open64_2");
    return refused(flags) ? -1 : real(path, flags);
}

int __openat_2(int dir_fd, const char* path, int flags)
{
    static auto real = next<openat_2_fn>("__openat_2");
    return refused(flags) ? -1 : real(dir_fd, path, flags);
}

int __openat64_2(int dir_fd, const char* path, int flags)
{
    static auto real = next<openat_2_fn>("__openat64_2");
    return refused(flags) ? -1 : real(dir_fd, path, flags);
}

}  // extern "C"
