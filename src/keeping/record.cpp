// SPDX-License-Identifier: MIT
#include "record.h"

#include "fail.h"
#include "signals.h"
#include "video_notes.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// --- the format -----------------------------------------------------------

// ffmpeg's encoding arguments for a format (its muxer is the format
// table's).  in_place: the file is a FIFO or a device, which cannot be
// sought back in.
std::vector<std::string> format_arguments(file_format format, bool in_place)
{
    switch (format) {
    case file_format::mp4:
        // yuv420p, which browsers and phones play, needs even sides: an odd
        // last row or column is left out.  The index goes at the front of
        // a file (read back and moved there at the end), or, where nothing
        // can be read back, the stream is cut in self-contained fragments.
        return {"-vf", "crop=trunc(iw/2)*2:trunc(ih/2)*2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                "-movflags", in_place ? "+frag_keyframe+empty_moov+default_base_moof" : "+faststart"};
    case file_format::webm:
        // Constant quality (libvpx's default is a low fixed bit rate), at a
        // speed that keeps up with the frames; rows encoded in parallel.
        return {"-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p", "-crf", "32", "-b:v", "0",
                "-deadline", "good", "-cpu-used", "4", "-row-mt", "1"};
    case file_format::gif:
        // Each frame's palette made from its own colours, with every
        // entry free for them (no transparent one) and no dithering: a
        // frame of up to 256 colours keeps each exact.  Nothing waits for
        // the last frame, so the frames are never all held at once.
        return {"-vf",
                "split[a][b];[a]palettegen=stats_mode=single:reserve_transparent=0[p];"
                "[b][p]paletteuse=new=1:dither=none",
                "-loop", "0"};
    case file_format::apng:
        return {"-c:v", "apng", "-pred", "mixed", "-plays", "0"};
    case file_format::png:
    case file_format::svg: break;  // written by encode.h, never by ffmpeg
    }
    return {};
}

// --- finding ffmpeg -------------------------------------------------------

// The program the shell would run for name: the first executable regular
// file of that name in the PATH's directories (an empty one meaning the
// working directory); "" when there is none.
std::string find_on_path(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/bin:/usr/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st{};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

// fd moved to a descriptor above the three standard ones and ffmpeg's
// output (3), close-on-exec, so that handing it to ffmpeg never overwrites
// another; -1 with errno set on failure.
int moved_high(int fd)
{
    int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    int error = errno;
    close(fd);
    errno = error;
    return high;
}

}  // namespace

// --- the frames on their way ------------------------------------------------

struct encoder {
    pid_t pid = -1;
    int input_fd = -1;  // ffmpeg's standard input, written by the writer
    int log_fd = -1;    // ffmpeg's standard error, an anonymous file
    int child_hold = -1;  // ffmpeg in the signals' clean-ups (signals.h)
    int status = 0;     // ffmpeg's, once it has ended
    std::thread writer;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<frame_rows> waiting;  // frames not yet written, in the read-back ring's buffers
    bool closing = false;  // no more frames come
    int write_error = 0;   // the errno that stopped the writer
    // Progress, on a terminal.
    std::chrono::steady_clock::time_point first_frame, last_shown;
    std::size_t shown_width = 0;
};

namespace {

// Frames that wait for the writer, beyond the one it writes: the
// read-back ring holds no more (readback.h), so that the frame loop waits
// only when ffmpeg falls that far behind.
constexpr std::size_t most_waiting = ring_slots - 1;

// The rows of a frame as ffmpeg takes them, top row first: the ring's
// rows where they lie, in the order they are shown, each handed to the
// kernel's copy into the pipe, so that rows stored bottom first are
// turned over by where they are copied rather than in a pass of their
// own.  A frame without rows (an empty read) is black.
int write_rows(int fd, const frame_rows& rows)
{
    const std::size_t row_bytes = std::size_t(rows.width) * 4;
    std::vector<std::uint8_t> black;
    if (!rows.rgba)
        black.resize(row_bytes);
    // Rows a call: within every system's IOV_MAX (1024 on Linux).
    constexpr int rows_a_call = 1024;
    iovec parts[rows_a_call];
    for (int y = 0; y < rows.height;) {
        int n = std::min(rows_a_call, rows.height - y);
        for (int i = 0; i < n; ++i) {
            int from_row = rows.stored == row_order::top_first ? y + i : rows.height - 1 - (y + i);
            parts[i].iov_base = rows.rgba ? const_cast<std::uint8_t*>(rows.rgba + std::size_t(from_row) * row_bytes)
                                          : black.data();
            parts[i].iov_len = row_bytes;
        }
        // A pipe takes part of a call when full: what is left is written
        // from where it stopped.
        iovec* part = parts;
        int left = n;
        while (left > 0) {
            ssize_t written = writev(fd, part, left);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return errno;
            auto done = std::size_t(written);
            for (; left > 0 && done >= part->iov_len; --left, ++part)
                done -= part->iov_len;
            if (left > 0) {
                part->iov_base = static_cast<std::uint8_t*>(part->iov_base) + done;
                part->iov_len -= done;
            }
        }
        y += n;
    }
    return 0;
}

void write_frames(encoder* e)
{
    for (;;) {
        frame_rows frame;
        {
            std::unique_lock<std::mutex> held(e->lock);
            e->changed.wait(held, [e] { return !e->waiting.empty() || e->closing; });
            if (e->waiting.empty())
                return;
            frame = e->waiting.front();
            e->waiting.pop_front();
        }
        e->changed.notify_all();
        int error = write_rows(e->input_fd, frame);
        release_rows(&frame);
        if (error != 0) {
            // The frames that wait are given back to the ring unwritten.
            std::lock_guard<std::mutex> held(e->lock);
            e->write_error = error;
            for (frame_rows& f : e->waiting)
                release_rows(&f);
            e->waiting.clear();
            e->changed.notify_all();
            return;
        }
    }
}

// The writer stopped and ffmpeg's input closed: ffmpeg sees the end of its
// frames.
void close_input(encoder* e)
{
    {
        std::lock_guard<std::mutex> held(e->lock);
        e->closing = true;
    }
    e->changed.notify_all();
    if (e->writer.joinable())
        e->writer.join();
    if (e->input_fd >= 0)
        close(e->input_fd);
    e->input_fd = -1;
}

// Once ffmpeg has ended, the signals' clean-ups forget it before it is
// reaped, so that they never kill another process given the same id.
void wait_for_ffmpeg(encoder* e)
{
    if (e->pid <= 0)
        return;
    siginfo_t info{};
    while (waitid(P_PID, id_t(e->pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    release_hold(e->child_hold);
    e->child_hold = -1;
    while (waitpid(e->pid, &e->status, 0) < 0 && errno == EINTR) {
    }
    e->pid = -1;
}

// ffmpeg ended at once, its frames dropped.
void stop_ffmpeg(encoder* e)
{
    if (e->pid > 0)
        kill(e->pid, SIGKILL);
    close_input(e);
    wait_for_ffmpeg(e);
}

// What ffmpeg wrote on its standard error, at most its last bytes.
std::string ffmpeg_messages(const encoder* e)
{
    constexpr off_t kept_bytes = 4096;
    struct stat st{};
    if (e->log_fd < 0 || fstat(e->log_fd, &st) != 0 || st.st_size == 0)
        return "";
    off_t from = std::max<off_t>(0, st.st_size - kept_bytes);
    std::string text(std::size_t(st.st_size - from), '\0');
    ssize_t n = pread(e->log_fd, text.data(), text.size(), from);
    text.resize(n > 0 ? std::size_t(n) : 0);
    return text;
}

// ffmpeg's last message that says something: its notes of repeats are
// skipped, and so is a line whose reason is empty (it ends in "--") when
// one before it has one.  Its control characters are escaped, as a name's
// are (a message can quote what ffmpeg read, escape sequences and all),
// and the descriptor it wrote on is named as the user named the file.
std::string last_ffmpeg_line(const recording* r, const std::string& messages)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < messages.size();) {
        std::size_t end = messages.find('\n', start);
        if (end == std::string::npos)
            end = messages.size();
        std::string line = messages.substr(start, end - start);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.pop_back();
        if (!line.empty() && line.find("Last message repeated") == std::string::npos)
            lines.push_back(line);
        start = end + 1;
    }
    if (lines.empty())
        return "";
    std::string line = lines.back();
    for (auto at = lines.rbegin(); at != lines.rend(); ++at)
        if (!at->ends_with("--")) {
            line = *at;
            break;
        }
    line = escaped(line);
    for (const char* url : {"file:/dev/fd/3", "pipe:3"})
        for (std::size_t at = line.find(url); at != std::string::npos; at = line.find(url))
            line.replace(at, std::strlen(url), quoted_name(r->target.name));
    return line;
}

// Why ffmpeg failed, once it has ended; "" when it did not.
std::string ffmpeg_failure(const recording* r)
{
    const encoder* e = r->running;
    // ffmpeg speaks at its error level only: any message is a failure,
    // even when it ends with status 0 (as it does when the file's last
    // bytes cannot be written).
    std::string line = last_ffmpeg_line(r, ffmpeg_messages(e));
    if (!line.empty())
        return line;
    if (WIFSIGNALED(e->status))
        return formatted("ffmpeg was ended by signal %d (%s)", WTERMSIG(e->status), strsignal(WTERMSIG(e->status)));
    if (WIFEXITED(e->status) && WEXITSTATUS(e->status) != 0)
        return formatted("ffmpeg ended with status %d", WEXITSTATUS(e->status));
    return "";
}

// --- progress -------------------------------------------------------------

void clear_progress(recording* r)
{
    encoder* e = r->running;
    if (!r->show_progress || !e || e->shown_width == 0)
        return;
    std::fprintf(stderr, "\r%*s\r", int(e->shown_width), "");
    e->shown_width = 0;
}

void show_progress(recording* r)
{
    using clock = std::chrono::steady_clock;
    constexpr auto least_interval = std::chrono::milliseconds(100);
    encoder* e = r->running;
    clock::time_point now = clock::now();
    if (r->sent == 1)
        e->first_frame = now;
    if (!r->show_progress || (r->sent > 1 && r->sent < r->frames && now - e->last_shown < least_interval))
        return;
    e->last_shown = now;
    std::string line = formatted("gyrel: recording %s: frame %d of %d (%d%%)", quoted_name(r->target.name).c_str(),
                                 r->sent, r->frames, int(std::int64_t(r->sent) * 100 / r->frames));
    if (r->sent > 1) {
        // The frames so far, after the first, set the pace of those left.
        double seconds = std::chrono::duration<double>(now - e->first_frame).count();
        double left = seconds / (r->sent - 1) * (r->frames - r->sent);
        line += formatted(", %.0f s left", std::ceil(left));
    }
    std::size_t width = line.size();
    if (width < e->shown_width)
        line.append(e->shown_width - width, ' ');
    std::fprintf(stderr, "\r%s", line.c_str());
    e->shown_width = std::max(width, e->shown_width);
}

// --- failing --------------------------------------------------------------

// ffmpeg ended, and nothing left under the file's name or beside it.
void leave_nothing(recording* r)
{
    if (r->running)
        stop_ffmpeg(r->running);
    abandon_file(&r->target);
    clear_progress(r);
}

[[noreturn]] void recording_failed(recording* r, const std::string& reason)
{
    leave_nothing(r);
    fail(message::record_unsaved, quoted_name(r->target.name).c_str(), reason.c_str());
}

// ffmpeg has said something (write_error 0: it is ended at once), or has
// stopped taking frames (it is ending: its last words are waited for).
[[noreturn]] void ffmpeg_stopped(recording* r, int write_error)
{
    if (write_error == 0)
        stop_ffmpeg(r->running);
    close_input(r->running);
    wait_for_ffmpeg(r->running);
    std::string reason = ffmpeg_failure(r);
    if (reason.empty())
        reason = write_error == EPIPE ? "ffmpeg ended before the last frame" : std::strerror(write_error);
    recording_failed(r, reason);
}

// --- starting ffmpeg -----------------------------------------------------

std::vector<std::string> ffmpeg_arguments(const recording* r)
{
    std::vector<std::string> args = {
        r->ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
        // The frames: raw RGBA as the driver reads them back, top row
        // first, on standard input; ffmpeg leaves the alpha out where the
        // frames have none to keep (a background of none has it), in the
        // conversion each format makes anyway.
        "-f", "rawvideo", "-pix_fmt", "rgba", "-video_size",
        formatted("%dx%d", r->width, r->height), "-framerate", std::to_string(r->rate), "-i", "pipe:0",
    };
    for (std::string& a : format_arguments(r->format, r->target.in_place))
        args.push_back(std::move(a));
    // VP9 keeps the alpha as a plane of its own; an APNG takes RGBA as it
    // comes.  The formats that hold none are refused with a background of
    // none before any window (command_line.h).
    if (r->alpha && r->format == file_format::webm)
        args.insert(args.end(), {"-pix_fmt", "yuva420p"});
    // An opaque APNG holds RGB, as it held when its frames came as RGB:
    // the same file.
    if (!r->alpha && r->format == file_format::apng)
        args.insert(args.end(), {"-pix_fmt", "rgb24"});
    // The recipe: MP4's and WebM's muxers write it as the metadata's
    // comment; a GIF and an APNG are given it once ffmpeg is done
    // (video_notes.h).
    if (!r->recipe.empty() && (r->format == file_format::mp4 || r->format == file_format::webm))
        args.insert(args.end(), {"-metadata", "comment=" + r->recipe});
    args.insert(args.end(), {"-f", format_info(r->format).muxer});
    // An MP4's times count frames (x264 would count 1/15360 s), so that
    // each frame stands exactly at k / rate and parts of a recording,
    // joined by ffmpeg's concat demuxer, add up to the whole to the frame.
    if (r->format == file_format::mp4)
        args.insert(args.end(), {"-video_track_timescale", std::to_string(r->rate)});
    // A FIFO or a device is written as it is; a file is reopened by its
    // descriptor's path, so that ffmpeg can seek in it and read it back.
    args.push_back(r->target.in_place ? "pipe:3" : "file:/dev/fd/3");
    return args;
}

// Runs ffmpeg on the descriptors: frames from input_fd, the file on
// output_fd, its messages to log_fd.  In a process group of its own, so
// that a terminal's ^C reaches this process alone, which then ends it.
// 0 or errno.
int spawn_ffmpeg(recording* r, int input_fd, int output_fd, int log_fd)
{
    std::vector<std::string> args = ffmpeg_arguments(r);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input_fd, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, log_fd, 2);
    posix_spawn_file_actions_adddup2(&actions, output_fd, 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    // The ending signals wait until ffmpeg is known to their clean-ups.
    sigset_t before;
    block_ending_signals(&before);
    pid_t pid = -1;
    int error = posix_spawn(&pid, r->ffmpeg.c_str(), &actions, &attributes, argv.data(), environ);
    if (error == 0) {
        r->running->pid = pid;
        r->running->child_hold = hold_child(pid);
    }
    unblock_ending_signals(&before);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error;
}

void start_ffmpeg(recording* r, int width, int height)
{
    r->width = width;
    r->height = height;
    r->running = new encoder;
    encoder* e = r->running;
    if (int error = begin_file(&r->target); error != 0)
        recording_failed(r, std::strerror(error));
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        recording_failed(r, std::strerror(errno));
    e->input_fd = moved_high(ends[1]);
    int frames_fd = moved_high(ends[0]);
    // A larger pipe takes a frame in fewer writes, and wakes ffmpeg fewer
    // times for it: 1 MiB, the most the kernel lets any user ask for by
    // default (/proc/sys/fs/pipe-max-size); where it allows less, the pipe
    // keeps the 64 KiB it came with.
    constexpr int pipe_bytes = 1 << 20;
    if (e->input_fd >= 0)
        fcntl(e->input_fd, F_SETPIPE_SZ, pipe_bytes);
    e->log_fd = memfd_create("ffmpeg messages", MFD_CLOEXEC);
    int log_fd = e->log_fd >= 0 ? fcntl(e->log_fd, F_DUPFD_CLOEXEC, 10) : -1;
    int output_fd = fcntl(r->target.fd, F_DUPFD_CLOEXEC, 10);
    int error = e->input_fd < 0 || frames_fd < 0 || log_fd < 0 || output_fd < 0 ? errno : 0;
    if (error == 0)
        error = spawn_ffmpeg(r, frames_fd, output_fd, log_fd);
    for (int fd : {frames_fd, log_fd, output_fd})
        if (fd >= 0)
            close(fd);
    if (error != 0)
        recording_failed(r, formatted("cannot run %s: %s", escaped(r->ffmpeg).c_str(), std::strerror(error)));
    // The writer keeps the ending signals blocked: they are handled on the
    // thread that draws.
    sigset_t before;
    block_ending_signals(&before);
    int thread_error = 0;
    try {
        e->writer = std::thread(write_frames, e);
    } catch (const std::system_error& x) {
        // No thread to be had (its stack under a limit on memory).
        thread_error = x.code().value();
    }
    unblock_ending_signals(&before);
    if (thread_error != 0)
        recording_failed(r, formatted("cannot start a thread for ffmpeg's frames: %s", std::strerror(thread_error)));
}

// Seconds as the saved line shows them: one decimal at least, three at
// most, without the zeros that end them.
std::string shown_seconds(double seconds)
{
    std::string text = formatted("%.3f", seconds);
    while (text.ends_with("0") && text[text.size() - 2] != '.')
        text.pop_back();
    return text;
}

}  // namespace

recording prepare_recording(const char* name, const options& opt)
{
    recording r;
    r.target.name = name;
    r.at = start_moment_s(opt);
    r.rate = rate_fps(opt);
    r.frames = recording_frames(opt);
    const file_format_info* format = format_for_name(name);
    if (!format || format->kind != format_kind::video)
        fail(message::record_extension, quoted_name(name).c_str());
    r.format = format->format;
    r.ffmpeg = find_on_path("ffmpeg");
    if (r.ffmpeg.empty())
        fail(message::record_no_ffmpeg, quoted_name(name).c_str());
    if (int error = prepare_file_target(name, &r.target); error != 0)
        recording_failed(&r, std::strerror(error));
    r.show_progress = isatty(STDERR_FILENO);
    return r;
}

double recording_moment(const recording* r)
{
    return r->at + double(r->sent) / double(r->rate);
}

bool recording_complete(const recording* r)
{
    return r->sent >= r->frames;
}

void record_frame(recording* r, frame_rows frame)
{
    if (!r->running) {
        r->alpha = frame.alpha;
        start_ffmpeg(r, frame.width, frame.height);
    }
    if (frame.width != r->width || frame.height != r->height)
        recording_failed(r, formatted("the window's size changed from %d x %d to %d x %d during the recording",
                                      r->width, r->height, frame.width, frame.height));
    encoder* e = r->running;
    // A message from ffmpeg is a failure: no frame more is drawn for it.
    struct stat log{};
    if (fstat(e->log_fd, &log) == 0 && log.st_size > 0)
        ffmpeg_stopped(r, 0);
    int error = 0;
    {
        std::unique_lock<std::mutex> held(e->lock);
        e->changed.wait(held, [e] { return e->waiting.size() < most_waiting || e->write_error != 0; });
        error = e->write_error;
        if (error == 0)
            e->waiting.push_back(frame);
    }
    if (error != 0)
        ffmpeg_stopped(r, error);
    e->changed.notify_all();
    ++r->sent;
    show_progress(r);
}

void finish_recording(recording* r)
{
    encoder* e = r->running;
    close_input(e);
    if (e->write_error != 0)
        ffmpeg_stopped(r, e->write_error);
    wait_for_ffmpeg(e);
    if (std::string reason = ffmpeg_failure(r); !reason.empty())
        recording_failed(r, reason);
    // An ffmpeg that ends well having written nothing has failed all the
    // same: an empty file is never saved.  A FIFO or a device keeps no size.
    struct stat written{};
    if (!r->target.in_place && fstat(r->target.fd, &written) == 0 && written.st_size == 0)
        recording_failed(r, "ffmpeg wrote nothing");
    // What ffmpeg's GIF and APNG muxers leave out, in a file that can be
    // read back; a FIFO or a device has taken its bytes as they came.
    if (!r->target.in_place && (r->format == file_format::gif || r->format == file_format::apng)) {
        int error = r->format == file_format::gif ? finish_gif(r->target.fd, r->rate, r->recipe)
                                                   : finish_apng(r->target.fd, r->recipe);
        if (error != 0)
            recording_failed(r, error == EINVAL ? "ffmpeg's file is not what its format says" : std::strerror(error));
    }
    if (int error = place_file(&r->target, true); error != 0)
        recording_failed(r, error == EEXIST ? "it is no longer a regular file" : std::strerror(error));
    clear_progress(r);
    close(e->log_fd);
    delete e;
    r->running = nullptr;
    std::printf("saved %s: %d frame%s, %s s at %d fps\n", quoted_name(r->target.name).c_str(), r->frames,
                r->frames == 1 ? "" : "s", shown_seconds(double(r->frames) / r->rate).c_str(), r->rate);
    flush_output();
}

void abandon_recording(recording* r)
{
    leave_nothing(r);
    fail(message::record_not_saved, quoted_name(r->target.name).c_str());
}
