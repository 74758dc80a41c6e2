// SPDX-License-Identifier: MIT
#include "picture.h"

#include "fail.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Writes the picture to t->fd through a stream, which is closed again
// without closing the descriptor (place_file closes it).  0 or errno.
int write_to(file_target* t, file_format format, const frame_pixels& frame, const graph* g,
             const picture_notes& notes)
{
    int fd = dup(t->fd);
    std::FILE* fp = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!fp) {
        int error = errno;
        if (fd >= 0)
            close(fd);
        return error;
    }
    errno = 0;
    bool written = write_picture(fp, format, frame, g, notes);
    int error = written ? 0 : errno != 0 ? errno : EIO;
    if (std::fclose(fp) != 0 && error == 0)
        error = errno;
    return error;
}

[[noreturn]] void snapshot_failed(snapshot* shot, int error)
{
    abandon_file(&shot->target);
    fail("%s", snapshot_failure(shot, error).c_str());
}

// The first free name of the S key's pattern for the moment it was
// pressed, put in place; 0 or errno.
int place_under_free_name(file_target* dir, std::string* name, std::time_t pressed_at)
{
    std::tm local{};
    char stamp[32] = "";
    if (localtime_r(&pressed_at, &local))
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    int error = EEXIST;
    for (int n = 1; error == EEXIST && n <= 1000; ++n) {
        *name = std::string("gyrel-") + stamp;
        if (n > 1)
            name->append("-").append(std::to_string(n));
        name->append(".png");
        dir->base = *name;
        error = place_file(dir, false);
    }
    return error;
}

}  // namespace

snapshot prepare_snapshot(const char* name, double at)
{
    snapshot shot;
    shot.at = at;
    shot.target.name = name;
    const file_format_info* format = format_for_name(name);
    if (!format || format->kind != format_kind::picture)
        fail(message::snapshot_extension, quoted_name(name).c_str());
    shot.format = format->format;
    if (int error = prepare_file_target(name, &shot.target); error != 0)
        snapshot_failed(&shot, error);
    return shot;
}

int save_picture(file_target* t, file_format format, const frame_pixels& frame, const graph* g,
                 const picture_notes& notes)
{
    int error = begin_file(t);
    if (error == 0)
        error = write_to(t, format, frame, g, notes);
    if (error == 0)
        error = place_file(t, true);
    if (error != 0)
        abandon_file(t);
    return error;
}

void save_snapshot(snapshot* shot, const frame_pixels& frame, const graph* g, const picture_notes& notes)
{
    if (int error = save_picture(&shot->target, shot->format, frame, g, notes); error != 0)
        snapshot_failed(shot, error);
    shot->saved = true;
}

std::string snapshot_failure(const snapshot* shot, int error)
{
    // A name taken meanwhile by a device, a FIFO or a link is never replaced.
    if (error == EEXIST)
        return formatted(message::snapshot_name_taken, quoted_name(shot->target.name).c_str());
    return formatted(message::snapshot_unsaved, quoted_name(shot->target.name).c_str(), std::strerror(error));
}

file_target frames_directory()
{
    return directory_target(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

void save_frame_in(file_target* dir, const frame_pixels& frame, const picture_notes& notes, std::time_t pressed_at)
{
    if (dir->dir_fd < 0) {
        warn(message::frame_directory_lost);
        return;
    }
    std::string name = "gyrel-*.png";
    int error = begin_file(dir);
    if (error == 0)
        error = write_to(dir, file_format::png, frame, nullptr, notes);
    if (error == 0)
        error = place_under_free_name(dir, &name, pressed_at);
    if (error != 0) {
        abandon_file(dir);
        // ECANCELED: the run is ending, by a signal or a failure that says
        // so itself.
        if (error != ECANCELED)
            warn(message::frame_unsaved, quoted_name(name).c_str(), std::strerror(error));
        return;
    }
    // The directory's path, as the system knows it, for the user; a path
    // that holds control characters is escaped, to stay one line.
    std::error_code error_code;
    std::filesystem::path path =
        std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(dir->dir_fd), error_code);
    std::string line = escaped(error_code ? name : (path / name).string()) + ": " + notes.description + "\n";
    put_output(line.c_str());
    flush_output();
}
