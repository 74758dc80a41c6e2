// SPDX-License-Identifier: MIT
#include "picture_writer.h"

#include "fail.h"
#include "signals.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

struct picture_writer {
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<picture_job> waiting;  // handed over, not yet taken
    bool writing = false;             // a job taken and not yet done
    bool ending = false;              // no more jobs come: the thread ends once the queue is empty
    std::string failure;              // the first failure's line
};

namespace {

// The job's picture written and placed; the line that tells its failure,
// or "".
std::string write_job(picture_job* job)
{
    frame_pixels frame;
    frame.width = job->width;
    frame.height = job->height;
    frame.channels = job->channels;
    if (job->format == file_format::png) {
        frame = pixels_of(job->rows, job->channels);
        release_rows(&job->rows);
    }
    job->curve.points = job->points.data();
    job->curve.n_points = std::uint32_t(job->points.size());
    const graph* g = &job->curve;
    switch (job->to) {
    case picture_destination::snapshot:
        if (int error = save_picture(&job->shot->target, job->format, frame, g, job->notes); error != 0)
            return snapshot_failure(job->shot, error);
        job->shot->saved = true;
        return "";
    case picture_destination::sequence_frame:
        if (int error = save_sequence_frame(job->sequence, job->index, frame, g, job->notes); error != 0)
            return sequence_frame_failure(job->sequence, job->index, error);
        return "";
    case picture_destination::pressed_frame:
        // Told by save_frame_in itself, whichever way it goes.
        save_frame_in(job->directory, frame, job->notes, job->pressed_at);
        return "";
    }
    return "";
}

// write_job, with memory that ran out while it wrote told as any failure
// of its destination is: a snapshot's or a sequence's ends the run, an S
// key's frame is said not saved and the run goes on.
std::string write_job_in_memory(picture_job* job)
{
    try {
        return write_job(job);
    } catch (const std::bad_alloc&) {
        release_rows(&job->rows);
        if (job->to != picture_destination::pressed_frame)
            return formatted(message::out_of_memory);
        abandon_file(job->directory);
        warn(message::frame_unsaved, quoted_name("gyrel-*.png").c_str(), std::strerror(ENOMEM));
        return "";
    }
}

void write_pictures(picture_writer* w)
{
    for (;;) {
        picture_job job;
        {
            std::unique_lock<std::mutex> held(w->lock);
            w->changed.wait(held, [w] { return !w->waiting.empty() || w->ending; });
            if (w->waiting.empty())
                return;
            job = std::move(w->waiting.front());
            w->waiting.pop_front();
            w->writing = true;
        }
        w->changed.notify_all();
        // After a failure the run ends: what waits is not written, but
        // its pixels are given back all the same.
        bool failed = false;
        {
            std::lock_guard<std::mutex> held(w->lock);
            failed = !w->failure.empty();
        }
        std::string failure;
        if (failed)
            release_rows(&job.rows);
        else
            failure = write_job_in_memory(&job);
        {
            std::lock_guard<std::mutex> held(w->lock);
            if (w->failure.empty())
                w->failure = std::move(failure);
            w->writing = false;
        }
        w->changed.notify_all();
    }
}

picture_writer* started_writer()
{
    auto* w = new picture_writer;
    // Started with the ending signals blocked, which it keeps: they are
    // handled on the thread that draws.
    sigset_t before;
    block_ending_signals(&before);
    try {
        w->thread = std::thread(write_pictures, w);
    } catch (const std::system_error&) {
        // No thread to be had (its stack under a limit on memory): the
        // pictures are written by the thread that hands them over.
    }
    unblock_ending_signals(&before);
    return w;
}

}  // namespace

void take_curve(picture_job* job, const graph* g)
{
    job->curve = *g;
    job->curve.points = nullptr;
    job->points.assign(g->points, g->points + g->n_points);
}

void hand_picture(picture_writer** writer, picture_job job)
{
    if (!*writer)
        *writer = started_writer();
    picture_writer* w = *writer;
    if (!w->thread.joinable()) {
        if (w->failure.empty())
            w->failure = write_job_in_memory(&job);
        else
            release_rows(&job.rows);
        return;
    }
    {
        std::unique_lock<std::mutex> held(w->lock);
        w->changed.wait(held, [w] { return int(w->waiting.size()) < most_waiting_pictures; });
        w->waiting.push_back(std::move(job));
    }
    w->changed.notify_all();
}

std::string picture_failure(picture_writer* writer)
{
    if (!writer)
        return "";
    std::lock_guard<std::mutex> held(writer->lock);
    return writer->failure;
}

void wait_for_pictures(picture_writer* writer)
{
    if (!writer)
        return;
    std::unique_lock<std::mutex> held(writer->lock);
    writer->changed.wait(held, [writer] { return writer->waiting.empty() && !writer->writing; });
}

void end_picture_writer(picture_writer** writer)
{
    picture_writer* w = *writer;
    if (!w)
        return;
    {
        std::lock_guard<std::mutex> held(w->lock);
        w->ending = true;
    }
    w->changed.notify_all();
    if (w->thread.joinable())
        w->thread.join();
    delete w;
    *writer = nullptr;
}
