// SPDX-License-Identifier: MIT
// The command line: gyrel [OPTION]... [DATA-FILE]
//
// Options and the data file may come in any order; "--" ends the options,
// "-" is standard input, and an argument that begins with "-" but is no
// option is the data file when it names an existing file.  --help and
// --version are answered here (status 0); every error ends the process with
// one line and status 1 before anything else happens.
#pragma once

// What the command line asks for.  Nothing here is on unless asked: a run
// without options is the plain program.
struct options {
    const char* data_path = nullptr;      // the data file; nullptr for the clock-driven mode
    const char* snapshot_path = nullptr;  // --snapshot: save one frame there, then end
    double snapshot_at = 0;               // --at: seconds of the program's clock
    bool full_screen = false;             // --fullscreen
    bool show_fps = false;                // --fps
    bool show_info = false;               // --info
};

options parse_command_line(int argc, char** argv);
