// SPDX-License-Identifier: MIT
// Runs of the real program under the pass-through GL recorder, and the
// uniforms and events it recorded.
//
// Needs what e2e_common.h needs, and a recorder's preload list for
// record_run and recorder_env: GYREL_RECORDER or GYREL_RELEASE_RECORDER,
// which tests/CMakeLists.txt defines for a test program declared RECORDER or
// RELEASE_RECORDER.
#pragma once

#include "e2e_common.h"
#include "float_bits.h"
#include "temp_files.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

struct frame_uniforms {
    float big_r = NAN, small_r = NAN, d = NAN, time = NAN, rotation_multiplier = NAN, angle_offset = NAN;
    int type = -999;
    unsigned groups = 0;
};

inline float from_hex(const std::string& v) { return from_bits(std::uint32_t(std::stoul(v, nullptr, 16))); }

struct recording {
    std::vector<frame_uniforms> frames;
    // the other lines, in order, after the last dispatch
    std::vector<std::string> events_after_last_frame;
    run_result result;
};

// The recorder's lines read from in: a frame for each dispatch line, and
// the events after the last one.
inline void parse_record(std::istream& in, recording* rec)
{
    // The float uniforms of a dispatch line, recorded as name=bit pattern
    // in hex.
    static constexpr struct {
        const char* name;
        float frame_uniforms::*field;
    } float_uniforms[] = {
        {"big_r", &frame_uniforms::big_r},
        {"small_r", &frame_uniforms::small_r},
        {"d", &frame_uniforms::d},
        {"time", &frame_uniforms::time},
        {"rotation_multiplier", &frame_uniforms::rotation_multiplier},
        {"angle_offset", &frame_uniforms::angle_offset},
    };
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ss(line);
        std::string word;
        frame_uniforms f;
        ss >> word;
        if (word != "dispatch") {
            rec->events_after_last_frame.push_back(line);
            continue;
        }
        rec->events_after_last_frame.clear();
        ss >> f.groups;
        while (ss >> word) {
            std::size_t eq = word.find('=');
            std::string name = word.substr(0, eq), value = word.substr(eq + 1);
            if (name == "type")
                f.type = std::stoi(value);
            for (const auto& u : float_uniforms)
                if (name == u.name)
                    f.*u.field = from_hex(value);
        }
        rec->frames.push_back(f);
    }
}

// What a finished run recorded into path.
inline void read_record(const std::string& path, recording* rec)
{
    std::ifstream in(path);
    parse_record(in, rec);
}

// What a run still going has recorded into path so far: its whole lines,
// not the one the recorder may be writing.
inline recording record_so_far(const std::string& path)
{
    std::string text = read_file(path);
    text.resize(text.rfind('\n') + 1);
    std::istringstream in(text);
    recording rec;
    parse_record(in, &rec);
    return rec;
}

inline std::size_t count_dispatches(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::size_t n = 0;
    while (std::getline(in, line))
        n += line.rfind("dispatch ", 0) == 0;
    return n;
}

// Waits until the run recording into record_path has made n dispatches in
// all; false when its dispatches stop short of that within timeout_s (a
// frame held, or the program gone).
inline bool wait_for_dispatches(const std::string& record_path, std::size_t n, double timeout_s = window_timeout_s)
{
    return wait_until([&] { return count_dispatches(record_path) >= n; }, timeout_s, 0.02);
}

// The same for the run p, recording into record_path: false at once when p
// ends short of n.
inline bool wait_for_dispatches(const gyrel_process& p, const std::string& record_path, std::size_t n,
                                double timeout_s = window_timeout_s)
{
    return wait_while_running(p, [&] { return count_dispatches(record_path) >= n; }, timeout_s, 0.02);
}

// The environment changes that preload the libraries of a preload list
// (colon-separated paths).  The loader splits LD_PRELOAD at spaces too, so
// a library whose path holds one (a clone under "My projects") is named
// by its file name alone and found through LD_LIBRARY_PATH.
inline std::vector<std::string> preload_env(const std::string& preload)
{
    std::string names, dirs;
    for (std::size_t start = 0; start <= preload.size();) {
        std::size_t end = std::min(preload.find(':', start), preload.size());
        std::string path = preload.substr(start, end - start);
        start = end + 1;
        if (path.empty())
            continue;
        std::size_t slash = path.rfind('/');
        if (path.find(' ') != std::string::npos && slash != std::string::npos) {
            dirs += (dirs.empty() ? "" : ":") + path.substr(0, slash);
            path = path.substr(slash + 1);
        }
        names += (names.empty() ? "" : ":") + path;
    }
    std::vector<std::string> env{"LD_PRELOAD=" + names};
    if (!dirs.empty())
        env.push_back("LD_LIBRARY_PATH=" + dirs);
    return env;
}

// The environment changes that run gyrel under a recorder (a preload
// list), recording into record_path.
inline std::vector<std::string> recorder_env(const std::string& preload, const std::string& record_path)
{
    std::vector<std::string> env = preload_env(preload);
    env.push_back("GYREL_GL_RECORD=" + record_path);
    return env;
}

// Runs gyrel under a recorder until what it has recorded so far satisfies
// done (a predicate on the recording's frames), within timeout_s, closes
// it, and returns what each dispatch received and how the run ended (for
// the caller to check, as whether done ever held is).  The wait ends early
// when the program does.
template <class Done>
recording record_run_until(const std::vector<std::string>& args, Done done, const std::string& preload,
                           double timeout_s = 60)
{
    temp_file record;
    recording rec;
    running_gyrel r;
    ::testing::AssertionResult started = start_with_window(r, launch{.args = args, .env = recorder_env(preload, record.path)});
    EXPECT_TRUE(started);
    if (started) {
        wait_while_running(
            r.proc,
            [&] { return done(record_so_far(record.path)); },
            timeout_s, 0.05);
        rec.result = close_gyrel(r);
    }
    read_record(record.path, &rec);
    return rec;
}

// Runs gyrel under a recorder until it has made at least n_frames
// dispatches, closes it, and returns what each dispatch received and how
// the run ended (for the caller to check).
inline recording record_run(const std::vector<std::string>& args, std::size_t n_frames, const std::string& preload,
                            double timeout_s = 60)
{
    temp_file record;
    recording rec;
    running_gyrel r;
    ::testing::AssertionResult started = start_with_window(r, launch{.args = args, .env = recorder_env(preload, record.path)});
    EXPECT_TRUE(started);
    if (started) {
        // Too few frames in time is reported below, with the count.
        wait_for_dispatches(r.proc, record.path, n_frames, timeout_s);
        rec.result = close_gyrel(r);
    }
    read_record(record.path, &rec);
    EXPECT_GE(rec.frames.size(), n_frames);
    return rec;
}
