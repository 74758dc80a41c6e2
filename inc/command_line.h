// SPDX-License-Identifier: MIT
// The command line: gyrel [OPTION]... [DATA-FILE]
//
// Options and the data file may come in any order; "--" ends the options,
// "-" is standard input, and an argument that begins with "-" but is no
// option is the data file when it names an existing file (which is why the
// parser is a table of its own rather than getopt_long: getopt would
// refuse such a name, and would take abbreviations such as --snap).  The
// one-dash spellings a screensaver host passes (-root, -window-id) are
// options too.
//
// parse_command_line only reads: it returns what it found, or the text to
// answer (--help, --version), or the one error line, and never exits, so
// that its whole table can be tested in-process.  exit_unless_running is
// the thin caller main uses: it prints the answer (status 0) or the error
// (status 1) and ends the process, before anything else happens.
//
// Every option knows whether it was given: a value is an std::optional,
// empty when the option was not on the command line, so that "given at
// its default" and "not given" never look alike.  The defaults are named
// once, below, and read through the functions beside them.
#pragma once

#include "colour.h"

#include <optional>
#include <string>
#include <vector>

// The defaults of the options that take a value.
inline constexpr double default_at_s = 0;
inline constexpr double default_duration_s = 10;
inline constexpr int default_rate_fps = 30;
inline constexpr int default_side_px = 600;
inline constexpr int default_benchmark_frames = 300;
// The rate the desktop modes (a screensaver, a wallpaper) keep to unless
// --max-fps says otherwise: what a saver chooses, smooth for a slow curve
// and a third of a 90 Hz machine's frames or less.
inline constexpr int default_desktop_fps = 30;

// --frames: which frames of the timeline a run draws, by their index on
// the whole timeline (frame k stands at --at + k / --rate), 0-based and
// inclusive: N is 0 to N-1, A-B is A to B, and A- runs from A to the end
// of --duration.
struct frame_span {
    long long first = 0;
    std::optional<long long> last;  // empty: to the end of --duration
    bool operator==(const frame_span&) const = default;
};

// --chunk K/N: the K-th (1-based) of N near-equal consecutive parts of the
// frames a recording draws.
struct chunk_part {
    int index = 1;
    int count = 1;
    bool operator==(const chunk_part&) const = default;
};

// --shape E_R,I_R,D[,TYPE]: the curve's parameters, in the curve state's
// own terms (gyrel.h): the radii of the fixed and the rolling circle, the
// pen's distance, and which roulette the compute shader draws.
struct curve_shape {
    float e_r = 0, i_r = 0, d = 0;
    std::optional<int> type;
    bool operator==(const curve_shape&) const = default;
};

// --layer: the layer-shell layer a wallpaper is drawn on, in the
// protocol's own numbering.
enum class shell_layer { background = 0, bottom = 1, top = 2, overlay = 3 };

// What the command line asks for.  Nothing here is on unless asked: a run
// without options is the plain program.
struct options {
    const char* data_path = nullptr;      // the data file; nullptr for the clock-driven mode

    // What the run keeps of its frames, and when they stand.
    const char* snapshot_path = nullptr;  // --snapshot: save one frame there, then end
    const char* record_path = nullptr;    // --record: save the animation there, then end
    bool benchmark = false;               // --benchmark: time a fixed number of frames, then end
    const char* results_path = nullptr;   // --results: the benchmark's figures as JSON ("-": standard output)
    std::optional<double> at;             // --at: seconds of the program's clock
    std::optional<double> duration;       // --duration: seconds of the recording
    std::optional<int> rate;              // --rate: frames a second of the recording (or benchmark)
    std::optional<frame_span> frames;     // --frames: the frames of the timeline drawn
    std::optional<chunk_part> chunk;      // --chunk: one part of those frames
    bool headless = false;                // --headless: draw offscreen even with a display

    // The picture.
    std::optional<int> width, height;     // --size: the window's size, in screen units (pixels offscreen)
    std::optional<rgb_colour> colour;     // --colour: the curve's colour
    std::optional<rgb_colour> background; // --background: the colour the frame is cleared to
    bool background_none = false;         // --background none: no colour, transparent where the format allows
    std::optional<double> pen;            // --pen: the pen's width, pixels of the picture
    std::optional<curve_shape> shape;     // --shape: the curve drawn first
    bool full_screen = false;             // --fullscreen

    // Where the frames go on a desktop that hands the program a surface.
    std::optional<unsigned long> window_id;  // --window-id: an X window another program made
    bool root = false;                       // --root: $XSCREENSAVER_WINDOW, or the root window
    bool wallpaper = false;                  // --wallpaper: a layer-shell surface on every output
    std::vector<std::string> outputs;        // --output (repeatable): only these outputs
    std::optional<shell_layer> layer;        // --layer: the wallpaper's layer
    std::optional<int> max_fps;              // --max-fps: frames a second at most; 0 for no limit

    // Watching it, and answers.
    bool show_fps = false;                // --fps
    bool show_info = false;               // --info
    const char* recipe_path = nullptr;    // --recipe: print the recipe of a file gyrel made, then end
};

// The values a run uses, given or not.
inline double start_moment_s(const options& o) { return o.at.value_or(default_at_s); }
inline double duration_s(const options& o) { return o.duration.value_or(default_duration_s); }
inline int rate_fps(const options& o) { return o.rate.value_or(default_rate_fps); }
inline int width_of(const options& o) { return o.width.value_or(default_side_px); }
inline int height_of(const options& o) { return o.height.value_or(default_side_px); }

// Whether the run keeps frames on the fixed clock and then ends: a
// snapshot, a recording or a benchmark.
bool keeps_frames(const options& o);

// Whether the frames go to a surface a desktop hands the program (a host
// window, the root window, a wallpaper), whose host owns its input and
// its end.
bool on_desktop_surface(const options& o);

// The frame rate the run keeps to at most, frames a second; 0 for none.
// The desktop modes default to default_desktop_fps; every other run is
// unlimited unless --max-fps says otherwise.
int frame_rate_limit(const options& o);

// The recording's frame count: round(duration * rate), at least 1.
int recording_frames(const options& o);

// The largest --at, seconds: beyond it the clock, narrowed to single
// precision as the curve reads it, no longer moves the curve from one
// second to the next (2^24 s, about 194 days), and far beyond it the
// parameter update's arithmetic has no defined result.
inline constexpr double latest_moment_s = 16777216.0;

enum class command_line_outcome { run, answer, error };

struct command_line {
    command_line_outcome outcome = command_line_outcome::run;
    options opt;       // for run
    std::string text;  // for answer: what goes to standard output; for error: the line for standard error
};

command_line parse_command_line(int argc, char** argv);

// The options of a command line that runs; for any other, prints its text
// and ends the process (status 0 for an answer, 1 for an error).
options exit_unless_running(const command_line& parsed);

// colour from text: #RRGGBB, #RGB or a CSS name (in any case) of a small
// table; false when it is none of them.
bool parse_colour(const char* text, rgb_colour* colour);

// Every option's name as it is typed ("--snapshot", "-root", ...), in the
// parser's order: what the manual and the shell completions must know.
std::vector<std::string> option_names();
