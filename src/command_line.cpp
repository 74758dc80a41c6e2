// SPDX-License-Identifier: MIT
#include "command_line.h"

#include "data_file.h"
#include "fail.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#ifndef GYREL_VERSION
#error "GYREL_VERSION must be the project's version"
#endif

namespace {

const char help_text[] =
    "Usage: gyrel [OPTION]... [DATA-FILE]\n"
    "Show one moving roulette curve, the line a pen traces when it is fixed to a\n"
    "circle rolling along another circle, in a window of its own.\n"
    "\n"
    "Without DATA-FILE the shape follows the clock.  With it, each frame takes the\n"
    "file's next three bytes as the shape, starting over at the end of the file;\n"
    "any file will do, and - is standard input.\n"
    "\n"
    "      --snapshot=FILE  save one frame to FILE (.png or .svg), then exit\n"
    "      --at=SECONDS     the frame to save: the first drawn at or after SECONDS\n"
    "                         of the program's clock (default 0: the first frame)\n"
    "      --fullscreen     start full screen on the primary monitor\n"
    "      --fps            print the frame rate every 5 seconds\n"
    "      --info           print the OpenGL renderer, version, vendor and shading\n"
    "                         language version, and the framebuffer size\n"
    "      --help           display this help and exit\n"
    "      --version        output version information and exit\n"
    "      --               end of options: a DATA-FILE that begins with - follows\n"
    "\n"
    "Keys: Escape ends it, as closing the window does; S saves the frame as\n"
    "gyrel-YYYYMMDD-HHMMSS.png in the directory gyrel was started from; F11\n"
    "switches between full screen and a window.\n";

const char version_text[] =
    "gyrel " GYREL_VERSION "\n"
    "Copyright (C) 2026 the gyrel authors\n"
    "License MIT: <https://spdx.org/licenses/MIT.html>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

[[noreturn]] void answer(const char* text)
{
    std::fputs(text, stdout);
    finish_output();
    std::exit(0);
}

bool is_existing_file(const char* path)
{
    struct stat st{};
    return stat(path, &st) == 0;
}

// Seconds of the program's clock: a finite number from 0 up, the whole
// argument.
double parse_seconds(const char* text)
{
    char* end = nullptr;
    double seconds = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(seconds) || seconds < 0)
        fail("gyrel: invalid --at %s: not a number of seconds from 0 up\n", quoted_name(text, '\'').c_str());
    return seconds;
}

enum class option_id { snapshot, at, full_screen, fps, info, help, version };

struct option_name {
    const char* name;
    option_id id;
    bool takes_value;
};

constexpr option_name known_options[] = {
    {"--snapshot", option_id::snapshot, true}, {"--at", option_id::at, true},
    {"--fullscreen", option_id::full_screen, false}, {"--fps", option_id::fps, false},
    {"--info", option_id::info, false}, {"--help", option_id::help, false},
    {"--version", option_id::version, false},
};

// The option that arg names, as "--name" or "--name=value"; nullptr for
// none.  *value is the part after "=", or nullptr.
const option_name* find_option(const char* arg, const char** value)
{
    for (const option_name& o : known_options) {
        std::size_t n = std::strlen(o.name);
        if (std::strncmp(arg, o.name, n) == 0 && (arg[n] == '\0' || arg[n] == '=')) {
            *value = arg[n] == '=' ? arg + n + 1 : nullptr;
            return &o;
        }
    }
    return nullptr;
}

}  // namespace

options parse_command_line(int argc, char** argv)
{
    options opt;
    const char* extra_operand = nullptr;
    bool at_given = false;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = nullptr;
        const option_name* o = nullptr;
        if (!options_done && std::strcmp(arg, "--") == 0) {
            options_done = true;
            continue;
        }
        if (!options_done && arg[0] == '-' && std::strcmp(arg, standard_input_name) != 0) {
            o = find_option(arg, &value);
            if (!o && !is_existing_file(arg))
                fail("gyrel: unknown option %s (see gyrel --help)\n", quoted_name(arg, '\'').c_str());
        }
        if (!o) {
            if (opt.data_path && !extra_operand)
                extra_operand = arg;
            opt.data_path = opt.data_path ? opt.data_path : arg;
            continue;
        }
        if (o->takes_value && !value) {
            if (i + 1 == argc)
                fail("gyrel: option '%s' needs a value (see gyrel --help)\n", o->name);
            value = argv[++i];
        } else if (!o->takes_value && value) {
            fail("gyrel: option '%s' takes no value (see gyrel --help)\n", o->name);
        }
        switch (o->id) {
        case option_id::snapshot: opt.snapshot_path = value; break;
        case option_id::at:
            opt.snapshot_at = parse_seconds(value);
            at_given = true;
            break;
        case option_id::full_screen: opt.full_screen = true; break;
        case option_id::fps: opt.show_fps = true; break;
        case option_id::info: opt.show_info = true; break;
        case option_id::help: answer(help_text);
        case option_id::version: answer(version_text);
        }
    }
    if (extra_operand)
        fail("gyrel: extra operand %s (see gyrel --help)\n", quoted_name(extra_operand, '\'').c_str());
    if (at_given && !opt.snapshot_path)
        fail("gyrel: --at needs --snapshot (see gyrel --help)\n");
    return opt;
}
