// SPDX-License-Identifier: MIT
// The command line: gyrel [OPTION]... [DATA-FILE]
//
// Options and the data file may come in any order; "--" ends the options,
// "-" is standard input, and an argument that begins with "-" but is no
// option is the data file when it names an existing file (which is why the
// parser is a table of its own rather than getopt_long: getopt would
// refuse such a name, and would take abbreviations such as --snap).
//
// parse_command_line only reads: it returns what it found, or the text to
// answer (--help, --version), or the one error line, and never exits, so
// that its whole table can be tested in-process.  exit_unless_running is
// the thin caller main uses: it prints the answer (status 0) or the error
// (status 1) and ends the process, before anything else happens.
#pragma once

#include "colour.h"

#include <string>

// What the command line asks for.  Nothing here is on unless asked: a run
// without options is the plain program.
struct options {
    const char* data_path = nullptr;      // the data file; nullptr for the clock-driven mode
    const char* snapshot_path = nullptr;  // --snapshot: save one frame there, then end
    const char* record_path = nullptr;    // --record: save the animation there, then end
    double at = 0;                        // --at: seconds of the program's clock
    bool at_given = false;
    double duration = 10;                 // --duration: seconds of the recording
    int rate = 30;                        // --rate: frames a second of the recording
    int width = 600, height = 600;        // --size: the window's size, in screen units
    bool size_given = false;
    bool headless = false;                // --headless: draw offscreen even with a display
    rgb_colour colour{};                  // --colour: the curve's colour
    bool colour_given = false;
    rgb_colour background{};              // --background: the colour the frame is cleared to
    bool background_given = false;
    bool full_screen = false;             // --fullscreen
    bool show_fps = false;                // --fps
    bool show_info = false;               // --info
};

// The recording's frame count: round(duration * rate), at least 1.
int recording_frames(const options& opt);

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
