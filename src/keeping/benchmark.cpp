// SPDX-License-Identifier: MIT
#include "benchmark.h"

#include "fail.h"
#include "version.h"

#include <glad/gl.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

std::int64_t steady_ns()
{
    // CLOCK_MONOTONIC is not moved by changes of the wall clock, so the difference of two readings
    // is a true interval.
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::string gl_string(GLenum name)
{
    // glGetString returns null on failure, and a std::string must not be built from a null
    // pointer.
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// The warm-up frames the seam of kept frames sees: all but the one that
// shows the surface.  The last of them ends where the first counted frame
// begins.
constexpr long seen_warm_up_frames = warm_up_frames - 1;
// A frame's time runs from the end of the frame before it, so one uncounted frame at least must
// set drawn_ns first.
static_assert(seen_warm_up_frames >= 1);

// Writes all of text to fd; 0 or errno.
int write_all(int fd, const std::string& text)
{
    // write may take only part of the text; each turn goes on from the first byte not yet written.
    for (std::size_t done = 0; done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 makes no progress and sets no errno: it counts as EIO rather than being
        // retried without end.
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += std::size_t(n);
    }
    return 0;
}

[[noreturn]] void results_failed(benchmark_run* b, int error)
{
    // Comes before fail, which exits the process and does not return here.
    abandon_file(&b->results);
    // A name taken meanwhile by a device, a FIFO or a link is never replaced.
    if (error == EEXIST)
        fail(message::results_name_taken, quoted_name(b->results.name).c_str());
    fail(message::results_unsaved, quoted_name(b->results.name).c_str(), std::strerror(error));
}

void write_results(benchmark_run* b, const std::string& json)
{
    if (std::strcmp(b->results_name, "-") == 0) {
        std::fputs(json.c_str(), stdout);
        flush_output();
        return;
    }
    // Each step runs only while error is 0, so a text written in part is never placed under the
    // results' name.
    int error = begin_file(&b->results);
    if (error == 0)
        error = write_all(b->results.fd, json);
    if (error == 0)
        error = place_file(&b->results, true);
    if (error != 0)
        results_failed(b, error);
}

void report(benchmark_run* b, const std::string& text)
{
    std::fputs(text.c_str(), b->report);
    // flush_output keeps the reason of a failed flush, which finish_output reports later.
    if (b->report == stdout)
        flush_output();
    else
        std::fflush(b->report);
}

}  // namespace

benchmark_run prepare_benchmark(const options& opt)
{
    benchmark_run b;
    // Read before the rest of the preparation, so that first_frame_ns includes it.
    b.start_ns = steady_ns();
    frame_span span = opt.frames.value_or(frame_span{0, default_benchmark_frames - 1});
    b.result.version = GYREL_VERSION;
    b.result.first_frame = long(span.first);
    // Both ends count: 10 to 19 is 10 frames, and a span with no last is 1 frame.
    b.result.frames = long(span.last.value_or(span.first) - span.first + 1);
    b.result.warm_up_frames = warm_up_frames;
    b.result.rate = rate_fps(opt);
    b.result.at = start_moment_s(opt);
    b.results_name = opt.results_path;
    // With the JSON on standard output, the readable report moves to stderr, so that the two do
    // not mix.
    if (b.results_name && std::strcmp(b.results_name, "-") == 0) {
        b.report = stderr;
    } else if (b.results_name) {
        if (int error = prepare_file_target(b.results_name, &b.results); error != 0)
            results_failed(&b, error);
    }
    return b;
}

double benchmark_moment(const benchmark_run* b)
{
    // The warm-up frames stand where the first counted frame stands.
    long counted = std::max(0L, b->drawn - seen_warm_up_frames);
    // With at 0, rate 60 and first frame 30, every warm-up frame and the first counted one get 0.5
    // s, the next 31/60 s.
    return b->result.at + double(b->result.first_frame + counted) / double(b->result.rate);
}

void benchmark_frame_begins(benchmark_run* b)
{
    if (b->begun == 0) {
        // Taken before the GPU timer opens, so opening it is not part of the figure.
        b->result.first_frame_ns = steady_ns() - b->start_ns;
        b->gpu = open_gpu_timer();
    }
    ++b->begun;
    gpu_frame_begins(&b->gpu);
}

void benchmark_frame_drawn(benchmark_run* b, const surface* s)
{
    gpu_frame_ends(&b->gpu);
    std::int64_t now = steady_ns();
    // Frame times are intervals between the ends of successive frames, so work between two frames
    // counts too. Earlier frames only move drawn_ns on.
    if (b->drawn >= seen_warm_up_frames)
        b->result.frame_ns.push_back(now - b->drawn_ns);
    b->drawn_ns = now;
    if (b->drawn == 0) {
        // The surface has shown its first frame and settled: the size the
        // frames are drawn at.
        b->result.renderer = gl_string(GL_RENDERER);
        b->result.gl_version = gl_string(GL_VERSION);
        b->result.surface = s->kind == surface_kind::offscreen ? "offscreen" : "window";
        surface_size(s, &b->result.width, &b->result.height);
        report(b, benchmark_header(b->result));
    }
    ++b->drawn;
}

bool benchmark_complete(const benchmark_run* b)
{
    // drawn includes the warm-up frames, so they are added to the number asked for.
    return b->drawn >= seen_warm_up_frames + b->result.frames;
}

void finish_benchmark(benchmark_run* b)
{
    close_gpu_timer(&b->gpu);
    // The timer also ran during warm-up. Dropping as many entries as frame_ns skipped keeps
    // gpu_ns[k] and frame_ns[k] on the same frame, as benchmark_json needs; elapsed_ns must hold
    // at least that many. Without a timer gpu_ns stays empty.
    if (b->gpu.available)
        b->result.gpu_ns.assign(b->gpu.elapsed_ns.begin() + seen_warm_up_frames, b->gpu.elapsed_ns.end());
    // The results go first: if they cannot be saved, the run ends here and no figures are printed.
    if (b->results_name)
        write_results(b, benchmark_json(b->result));
    report(b, benchmark_figures(b->result));
}

void abandon_benchmark(const benchmark_run*)
{
    fail(message::benchmark_not_finished);
}
