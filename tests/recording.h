// Runs of the real program under the pass-through GL recorder, and the
// uniforms and events it recorded.
#pragma once

#include "e2e_common.h"
#include "float_bits.h"
#include "temp_files.h"

#include <cmath>
#include <fstream>
#include <sstream>

// A uniform the record does not name keeps its NAN, which compares unequal to everything, itself
// included, so an equality check on it fails rather than passing by chance.
struct frame_uniforms {
    float big_r = NAN, small_r = NAN, d = NAN, time = NAN, rotation_multiplier = NAN, angle_offset = NAN;
    int type = -999;
    unsigned groups = 0;
};

// The recorded text is the float's bit pattern in hex, so no decimal rounding comes in: "3f800000"
// gives exactly 1.0f. Text that is not hex makes stoul throw.
inline float from_hex(const std::string& v) { return from_bits(std::uint32_t(std::stoul(v, nullptr, 16))); }

struct recording {
    std::vector<frame_uniforms> frames;
    // the other lines, in order, after the last dispatch
    std::vector<std::string> events_after_last_frame;
    run_result result;
};

// A line "dispatch 8 type=1 d=3f800000" becomes one frame with groups 8, type 1 and d 1.0; names
// not listed below are skipped. A file that cannot be opened adds nothing.
inline void read_record(const std::string& path, recording* rec)
{
    std::ifstream in(path);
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
        // Emptied at each dispatch, so what remains at the end came after the last one; with no
        // dispatch at all, every line remains.
        rec->events_after_last_frame.clear();
        ss >> f.groups;
        while (ss >> word) {
            std::size_t eq = word.find('=');
            std::string name = word.substr(0, eq), value = word.substr(eq + 1);
            if (name == "type")
                f.type = std::stoi(value);
            else if (name == "big_r")
                f.big_r = from_hex(value);
            else if (name == "small_r")
                f.small_r = from_hex(value);
            else if (name == "d")
                f.d = from_hex(value);
            else if (name == "time")
                f.time = from_hex(value);
            else if (name == "rotation_multiplier")
                f.rotation_multiplier = from_hex(value);
            else if (name == "angle_offset")
                f.angle_offset = from_hex(value);
        }
        rec->frames.push_back(f);
    }
}

// Reads the file from its start on each call, while the program may still be writing it; a file
// not there yet counts as 0.
inline std::size_t count_dispatches(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::size_t n = 0;
    while (std::getline(in, line))
        n += line.rfind("dispatch ", 0) == 0;
    return n;
}

// Runs gyrel under a recorder (preload list) until it has made at least
// n_frames dispatches, closes it, and returns what each dispatch received.
inline recording record_run(const std::vector<std::string>& args, std::size_t n_frames, const std::string& preload,
                            double timeout_s = 60)
{
    temp_file record;
    const std::string& path = record.path;
    running_gyrel r;
    r.dpy = open_display();
    r.proc = start_gyrel(args, source_dir(), {"LD_PRELOAD=" + preload, "GYREL_GL_RECORD=" + path});
    r.window = find_window(r.dpy, "gyrel", r.proc.pid, window_timeout_s);
    EXPECT_NE(r.window, 0ul) << "no window";
    // Only the sleeps count towards the timeout, about 1200 polls for 60 s. Running out is not
    // fatal here: the frame count is checked below.
    for (double waited = 0; r.window && waited < timeout_s && count_dispatches(path) < n_frames; waited += 0.05)
        sleep_seconds(0.05);
    recording rec;
    // Without a window there is nothing to close, so the process is killed instead.
    rec.result = r.window ? close_gyrel(r) : kill_gyrel(r.proc);
    EXPECT_EQ(rec.result.status, 0) << rec.result.err << rec.result.stacks;
    // Read only once the program has ended, so that events recorded while closing are included.
    read_record(path, &rec);
    EXPECT_GE(rec.frames.size(), n_frames);
    return rec;
}


