// SPDX-License-Identifier: MIT
#include "benchmark_report.h"

#include "fail.h"
#include "frame_statistics.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>

namespace {

constexpr const char rule[] = "=======================================================================\n";

// format must hold exactly one conversion, for a double; text past 63 characters is cut off.
std::string printed(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Nanoseconds as milliseconds, exactly: six decimals.
std::string exact_ms(std::int64_t ns)
{
    // Negating the smallest 64-bit value would overflow, so 1 is added before the negation and
    // again after it, in unsigned arithmetic.
    std::uint64_t magnitude = ns < 0 ? std::uint64_t(-(ns + 1)) + 1 : std::uint64_t(ns);
    char text[32];
    // The sign is printed apart because the whole part may be 0: -5 ns gives "-0.000005". The
    // fraction is padded to six digits, so 1000042 ns gives "1.000042" and not "1.42".
    std::snprintf(text, sizeof text, "%s%" PRIu64 ".%06" PRIu64, ns < 0 ? "-" : "", magnitude / 1000000,
                  magnitude % 1000000);
    return text;
}

// Seconds in the fewest digits that read back as the same double.
std::string shortest(double value)
{
    // Fixed notation writes out all the zeros of very large and very small values, some 340
    // characters at the longest, hence the large buffer.
    char text[400];
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return error == std::errc() ? std::string(text, end) : "0";
}

// Makes a quoted JSON string that is valid UTF-8 whatever bytes s holds, since a driver's strings
// are passed through it.
std::string json_string(const std::string& s)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = utf8_length(s, i);
        if (n == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            // The branches above match only bytes below 0x80, where n is 1. A longer sequence
            // lands here and is copied whole.
            out.append(s, i, n);
        }
        i += n;
    }
    return out + "\"";
}

bool has_gpu_times(const benchmark_result& r)
{
    // Both reports take an empty gpu_ns to mean that no GPU times were measured, not that they
    // were zero.
    return !r.gpu_ns.empty();
}

std::string json_spread(const time_spread& s)
{
    // The mean is a fraction of nanoseconds, so it is rounded to six decimals, 16666666.7 ns to
    // 16.666667; the other figures are whole nanoseconds and print exactly.
    return "{\"min\": " + exact_ms(s.min_ns) + ", \"mean\": " + printed("%.6f", s.mean_ns / 1e6)
         + ", \"p50\": " + exact_ms(s.p50_ns) + ", \"p95\": " + exact_ms(s.p95_ns) + ", \"p99\": "
         + exact_ms(s.p99_ns) + ", \"max\": " + exact_ms(s.max_ns) + "}";
}

std::string text_spread(const char* label, const time_spread& s)
{
    char line[160];
    // The label ends at column 16 and each figure takes 10 more, which lines up with the headings
    // in benchmark_figures; change both together.
    std::snprintf(line, sizeof line, "    %-12s%10.3f%10.3f%10.3f%10.3f%10.3f%10.3f\n", label, double(s.min_ns) / 1e6,
                  s.mean_ns / 1e6, double(s.p50_ns) / 1e6, double(s.p95_ns) / 1e6, double(s.p99_ns) / 1e6,
                  double(s.max_ns) / 1e6);
    return line;
}

long last_frame(const benchmark_result& r)
{
    // Counts the samples taken, not the frames asked for: first frame 100 with 60 samples gives
    // 159. The size is made signed before the subtraction, so no samples give first_frame - 1
    // without wrapping.
    return r.first_frame + long(r.frame_ns.size()) - 1;
}

}  // namespace

// Printed after the first warm-up frame, while frame_ns is still empty, so the range comes from
// the planned number of frames.
std::string benchmark_header(const benchmark_result& r)
{
    std::string h = rule;
    h += "    gyrel " + r.version + " benchmark\n";
    h += rule;
    // Control characters in the driver's strings are escaped, so they cannot break the layout or
    // act on a terminal.
    h += "    GL_RENDERER:   " + escaped(r.renderer) + "\n";
    h += "    GL_VERSION:    " + escaped(r.gl_version) + "\n";
    h += "    Surface:       " + r.surface + "\n";
    h += "    Size:          " + std::to_string(r.width) + "x" + std::to_string(r.height) + "\n";
    h += "    Frames:        " + std::to_string(r.frames) + " (" + std::to_string(r.first_frame) + " to "
       + std::to_string(r.first_frame + r.frames - 1) + "), after " + std::to_string(r.warm_up_frames)
       + " warm-up frames that are not counted\n";
    // The same formula as benchmark_moment: at 60 fps from 0 s, frame 90 stands at 1.5 s.
    h += "    Rate:          " + std::to_string(r.rate) + " fps from " + shortest(r.at) + " s: frame k at "
       + shortest(r.at) + " + k / " + std::to_string(r.rate) + " s\n";
    h += rule;
    return h;
}

std::string benchmark_figures(const benchmark_result& r)
{
    // Worked out once, so that the FPS line and the score rest on the same rates.
    frame_rates rates = rates_of(r.frame_ns);
    std::string f = "                       min      mean       p50       p95       p99       max\n";
    f += text_spread("Frame ms", spread_of(r.frame_ns));
    if (has_gpu_times(r))
        f += text_spread("GPU ms", spread_of(r.gpu_ns));
    else
        f += "    GPU ms          not available (the context has no timer queries)\n";
    f += "    FPS:           mean " + printed("%.2f", rates.mean_fps) + ", 1% low " + printed("%.2f", rates.low_1pct_fps)
       + "\n";
    f += "    First frame:   " + printed("%.3f", double(r.first_frame_ns) / 1e6) + " ms\n";
    f += rule;
    f += "gyrel score: " + std::to_string(score_of(rates)) + "\n";
    return f;
}

// The JSON is put together by hand: text of varying content must go through json_string, and a new
// field must keep the commas right.
std::string benchmark_json(const benchmark_result& r)
{
    frame_rates rates = rates_of(r.frame_ns);
    bool gpu = has_gpu_times(r);
    std::string j = "{\n";
    j += "  \"program\": \"gyrel\",\n";
    j += "  \"version\": " + json_string(r.version) + ",\n";
    j += "  \"renderer\": " + json_string(r.renderer) + ",\n";
    j += "  \"gl_version\": " + json_string(r.gl_version) + ",\n";
    j += "  \"surface\": " + json_string(r.surface) + ",\n";
    j += "  \"size\": {\"width\": " + std::to_string(r.width) + ", \"height\": " + std::to_string(r.height) + "},\n";
    j += "  \"frames\": " + std::to_string(r.frame_ns.size()) + ",\n";
    j += "  \"frame_range\": {\"first\": " + std::to_string(r.first_frame) + ", \"last\": "
       + std::to_string(last_frame(r)) + "},\n";
    j += "  \"warm_up_frames\": " + std::to_string(r.warm_up_frames) + ",\n";
    j += "  \"rate\": " + std::to_string(r.rate) + ",\n";
    j += "  \"at\": " + shortest(r.at) + ",\n";
    j += "  \"frame_ms\": " + json_spread(spread_of(r.frame_ns)) + ",\n";
    // The key stays present without GPU times, as null, so a reader finds the same fields in every
    // result.
    j += "  \"gpu_ms\": " + (gpu ? json_spread(spread_of(r.gpu_ns)) : "null") + ",\n";
    j += "  \"fps\": {\"mean\": " + printed("%.3f", rates.mean_fps) + ", \"low_1pct\": "
       + printed("%.3f", rates.low_1pct_fps) + "},\n";
    j += "  \"score\": " + std::to_string(score_of(rates)) + ",\n";
    j += "  \"first_frame_ms\": " + exact_ms(r.first_frame_ns) + ",\n";
    j += "  \"samples\": [";
    for (std::size_t k = 0; k < r.frame_ns.size(); ++k) {
        // The comma goes before each sample but the first, as JSON allows none after the last; no
        // samples leave an empty array.
        j += k ? ",\n    " : "\n    ";
        // gpu_ns is indexed by frame_ns's k, so unless it is empty it must be at least as long.
        j += "{\"frame_ms\": " + exact_ms(r.frame_ns[k]) + ", \"gpu_ms\": " + (gpu ? exact_ms(r.gpu_ns[k]) : "null")
           + "}";
    }
    j += "\n  ]\n}\n";
    return j;
}
