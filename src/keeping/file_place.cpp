// SPDX-License-Identifier: MIT
#include "file_place.h"

#include "signals.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t new_file_mode = 0644;

std::string directory_of(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name_of(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new, empty, hidden file in the directory dir_fd named after base; -1
// with errno set when none can be made there (ECANCELED: the run is
// ending).  The name keeps to 200 bytes of base, so that it fits wherever
// base does.  It is made exclusively (O_EXCL: never a name that stands,
// nor through a link planted there) and registered with the signals'
// clean-ups (*hold) with the ending signals blocked, and the clean-ups
// told, so that no signal, on this thread or another, finds it made and
// unknown.
int make_temporary(int dir_fd, const std::string& base, std::string* temporary, int* hold)
{
    // Writers on two threads make temporaries at once.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[256];
        std::snprintf(name, sizeof name, ".%.200s.%d.%u", base.c_str(), int(getpid()), counter++);
        sigset_t before;
        block_ending_signals(&before);
        if (!begin_making_temporary()) {
            unblock_ending_signals(&before);
            errno = ECANCELED;
            return -1;
        }
        int fd = openat(dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        int error = errno;
        if (fd >= 0) {
            if (*hold < 0)
                *hold = hold_temporary(dir_fd, name);
            else
                rename_hold(*hold, name);
        }
        end_making_temporary();
        unblock_ending_signals(&before);
        // Outside the clean-ups' wait, which must never wait on an
        // allocation (a signal's handler may have interrupted the heap).
        if (fd >= 0)
            *temporary = name;
        errno = error;
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// An O_TMPFILE in dir_fd; -1 with errno set where the file system or the
// kernel has none (EOPNOTSUPP, EISDIR or EINVAL), or for any other reason.
int make_anonymous(int dir_fd)
{
    return openat(dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

bool has_no_anonymous_files(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Links the anonymous file fd under name in dir_fd, which must be free.
int link_anonymous(int fd, int dir_fd, const std::string& name)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, path, dir_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    int error = errno;
    // Without /proc, a process that may read any directory can still link.
    if (error == ENOENT && linkat(fd, "", dir_fd, name.c_str(), AT_EMPTY_PATH) == 0)
        return 0;
    return error;
}

// The permissions the placed file gets: an old regular file's, without
// set-id bits, or the umask's for a new one.
mode_t mode_for(const file_target* t)
{
    struct stat st{};
    if (fstatat(t->dir_fd, t->base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 0777;
    return new_file_mode;
}

// Whether the sticky directory dir_fd keeps this process from replacing
// the file st there: only the file's owner, the directory's owner and a
// process that may act for any owner may.
bool sticky_refuses(int dir_fd, const struct stat& st)
{
    struct stat dir{};
    if (fstat(dir_fd, &dir) != 0 || !(dir.st_mode & S_ISVTX))
        return false;
    uid_t me = geteuid();
    return me != 0 && st.st_uid != me && dir.st_uid != me;
}

// The path a shell's > would write for name: name itself, or what its
// links name, link after link, whether the last exists yet or not (a link
// to a picture not made yet is written through, the link kept).  0 or
// ELOOP past the kernel's own limit of 40 links, or the errno of a link
// that cannot be read.
int follow_links(const std::string& name, std::string* path)
{
    constexpr int most_links = 40;
    *path = name;
    for (int links = 0; links <= most_links; ++links) {
        struct stat st{};
        if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return 0;
        std::string target(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = readlink(path->c_str(), target.data(), target.size());
        if (n < 0)
            return errno;
        target.resize(std::size_t(n));
        *path = target.starts_with('/') ? target : directory_of(*path) + "/" + target;
    }
    return ELOOP;
}

}  // namespace

void remember_umask()
{
    mode_t mask = umask(0);
    umask(mask);
    new_file_mode = 0666 & ~mask;
}

int prepare_file_target(const char* name, file_target* t)
{
    // A file-size limit (ulimit -f) makes a write fail like a full disk,
    // rather than end the process half-way through a file.
    ignore_signal(SIGXFSZ);
    t->name = name;
    std::string path;
    if (int error = follow_links(name, &path); error != 0)
        return error;
    struct stat st{};
    t->dir_fd = open(directory_of(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (t->dir_fd < 0)
        return errno;
    t->base = base_name_of(path);
    if (fstatat(t->dir_fd, t->base.c_str(), &st, 0) == 0) {
        if (S_ISDIR(st.st_mode))
            return EISDIR;
        if (S_ISSOCK(st.st_mode))
            return ENXIO;  // what opening it would say
        // Written as a shell's > or cp would write it: not when its
        // permissions say no.
        if (faccessat(t->dir_fd, t->base.c_str(), W_OK, AT_EACCESS) != 0)
            return errno;
        t->in_place = !S_ISREG(st.st_mode);
        if (t->in_place)
            return 0;
        if (sticky_refuses(t->dir_fd, st))
            return EPERM;
    } else if (errno != ENOENT) {
        return errno;
    }
    // Making the file now says at once whether one can be made there (no
    // permission, a read-only file system).
    int error = begin_file(t);
    abandon_file(t);
    return error;
}

file_target directory_target(int dir_fd)
{
    ignore_signal(SIGXFSZ);
    file_target t;
    t.dir_fd = dir_fd;
    return t;
}

int begin_file(file_target* t)
{
    t->anonymous = false;
    t->temporary.clear();
    if (t->in_place) {
        // A device or a FIFO; a FIFO without a reader refuses at once
        // rather than waits.
        t->fd = openat(t->dir_fd, t->base.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        int flags = t->fd >= 0 ? fcntl(t->fd, F_GETFL) : -1;
        if (flags < 0 || fcntl(t->fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            int error = errno;
            abandon_file(t);
            return error;
        }
        return 0;
    }
    t->fd = make_anonymous(t->dir_fd);
    if (t->fd >= 0) {
        t->anonymous = true;
        return 0;
    }
    if (!has_no_anonymous_files(errno))
        return errno;
    t->fd = make_temporary(t->dir_fd, t->base.empty() ? "gyrel" : t->base, &t->temporary, &t->hold);
    if (t->fd < 0)
        return errno;
    return 0;
}

int place_file(file_target* t, bool may_replace)
{
    if (t->in_place) {
        int error = close(t->fd) == 0 ? 0 : errno;
        t->fd = -1;
        return error;
    }
    struct stat st{};
    bool taken = fstatat(t->dir_fd, t->base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (taken && !may_replace)
        return EEXIST;
    // What stood under the name at start-up was a regular file or nothing;
    // a device, FIFO or link put there since is never replaced.
    if (taken && !S_ISREG(st.st_mode))
        return EEXIST;
    // A file replaced keeps its owner and group, as an editor's safe save
    // keeps them: only a process that may act for any owner (root) can
    // give them, and one that cannot keeps its own.
    if (taken && (st.st_uid != geteuid() || st.st_gid != getegid()) && fchown(t->fd, st.st_uid, st.st_gid) != 0
        && errno != EPERM)
        return errno;
    if (fchmod(t->fd, mode_for(t)) != 0 || fsync(t->fd) != 0)
        return errno;
    int error = 0;
    if (t->anonymous && !taken) {
        // Linked straight under the free name: EEXIST when another file
        // took it meanwhile.
        error = link_anonymous(t->fd, t->dir_fd, t->base);
    } else {
        if (t->anonymous) {
            // A name of its own for the moment of the rename.
            int fd = make_temporary(t->dir_fd, t->base, &t->temporary, &t->hold);
            if (fd < 0)
                return errno;
            close(fd);
            // The name is away for a moment and back: the clean-ups, on
            // this thread or another, wait until it is back, so that they
            // find it there.
            sigset_t before;
            block_ending_signals(&before);
            if (!begin_making_temporary()) {
                // The run is ending: its clean-ups remove the name held.
                unblock_ending_signals(&before);
                return ECANCELED;
            }
            unlinkat(t->dir_fd, t->temporary.c_str(), 0);
            error = link_anonymous(t->fd, t->dir_fd, t->temporary);
            end_making_temporary();
            unblock_ending_signals(&before);
            if (error != 0) {
                t->temporary.clear();
                release_hold(t->hold);
                t->hold = -1;
                return error;
            }
            t->anonymous = false;
        }
        if (!may_replace)
            error = linkat(t->dir_fd, t->temporary.c_str(), t->dir_fd, t->base.c_str(), 0) == 0 ? 0 : errno;
        else
            error = renameat(t->dir_fd, t->temporary.c_str(), t->dir_fd, t->base.c_str()) == 0 ? 0 : errno;
        if (error == 0 && !may_replace)
            unlinkat(t->dir_fd, t->temporary.c_str(), 0);
        if (error == 0) {
            t->temporary.clear();
            release_hold(t->hold);
            t->hold = -1;
        }
    }
    // The first error wins: a placing that failed is never told as the
    // result of the close that follows it.
    int close_error = close(t->fd) == 0 ? 0 : errno;
    t->fd = -1;
    return error != 0 ? error : close_error;
}

void abandon_file(file_target* t)
{
    if (t->fd >= 0)
        close(t->fd);
    t->fd = -1;
    if (!t->temporary.empty())
        unlinkat(t->dir_fd, t->temporary.c_str(), 0);
    t->temporary.clear();
    t->anonymous = false;
    release_hold(t->hold);
    t->hold = -1;
}
