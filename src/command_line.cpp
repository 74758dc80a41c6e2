// SPDX-License-Identifier: MIT
#include "command_line.h"

#include "data_file.h"
#include "fail.h"
#include "version.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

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
    "Keeping what it draws (each of these ends the program once its file is saved):\n"
    "      --snapshot=FILE  save one frame to FILE: .png, its pixels, or .svg, the\n"
    "                         curve as lines for plotters and vector editors\n"
    "      --record=FILE    record the animation to FILE (.mp4, .webm, .gif or\n"
    "                         .apng), through the ffmpeg program\n"
    "      --at=SECONDS     the frame to save, or the recording's first: the\n"
    "                         program's clock standing at SECONDS (default 0)\n"
    "      --duration=SECONDS  the recording's length (default 10)\n"
    "      --rate=FPS       the recording's frames a second, 1 to 240 (default 30)\n"
    "      --headless       draw offscreen, without a window, even with a display\n"
    "                         (without DISPLAY and WAYLAND_DISPLAY, --snapshot and\n"
    "                         --record always do)\n"
    "\n"
    "The picture:\n"
    "      --size=WxH       the window's size, and so the pictures' (default 600x600)\n"
    "      --colour=COLOUR  the curve's colour: #RRGGBB, #RGB or a name (black,\n"
    "                         white, red, lime, green, blue, yellow, cyan, magenta,\n"
    "                         orange, purple, grey, silver, navy)\n"
    "      --background=COLOUR  the colour behind the curve (default dark grey)\n"
    "      --fullscreen     start full screen on the primary monitor\n"
    "\n"
    "Watching it:\n"
    "      --fps            print the frame rate every 5 seconds (not with --record)\n"
    "      --info           print the OpenGL renderer, version, vendor and shading\n"
    "                         language version, and the framebuffer size; and the\n"
    "                         recipe of a snapshot, once saved\n"
    "      --help           display this help and exit\n"
    "      --version        output version information and exit\n"
    "      --               end of options: a DATA-FILE that begins with - follows\n"
    "\n"
    "Keys: Escape ends it, as closing the window does; S saves the frame as\n"
    "gyrel-YYYYMMDD-HHMMSS.png in the directory gyrel was started from and prints\n"
    "its path and recipe; F11 switches between full screen and a window.\n"
    "\n"
    "Every picture carries its recipe, what made the frame and the command that\n"
    "makes it again.\n";

const char version_text[] =
    "gyrel " GYREL_VERSION "\n"
    "Copyright (C) 2026 the gyrel authors\n"
    "License MIT: <https://spdx.org/licenses/MIT.html>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

bool is_existing_file(const char* path)
{
    struct stat st{};
    return stat(path, &st) == 0;
}

// A decimal number as people write one: digits, with at most one point
// among or after them (no sign, no spaces, no exponent, no hexadecimal).
bool is_decimal(const char* text)
{
    bool digits = false, point = false;
    for (const char* c = text; *c; ++c) {
        if (std::isdigit(static_cast<unsigned char>(*c)))
            digits = true;
        else if (*c == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

bool is_whole(const char* text)
{
    return is_decimal(text) && !std::strchr(text, '.');
}

// The largest recording, in frames: a day at the highest rate.
constexpr double most_frames = 24.0 * 3600.0 * 240.0;
// The largest side --size takes before the driver is asked, in pixels.
constexpr int largest_side = 65536;
constexpr int smallest_side = 16;

enum class option_id { snapshot, record, at, duration, rate, size, headless, colour, background,
                       full_screen, fps, info, help, version };

struct option_name {
    const char* name;
    option_id id;
    bool takes_value;
};

constexpr option_name known_options[] = {
    {"--snapshot", option_id::snapshot, true},     {"--record", option_id::record, true},
    {"--at", option_id::at, true},                 {"--duration", option_id::duration, true},
    {"--rate", option_id::rate, true},             {"--size", option_id::size, true},
    {"--headless", option_id::headless, false},    {"--colour", option_id::colour, true},
    {"--color", option_id::colour, true},          {"--background", option_id::background, true},
    {"--fullscreen", option_id::full_screen, false}, {"--fps", option_id::fps, false},
    {"--info", option_id::info, false},            {"--help", option_id::help, false},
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

struct named_colour {
    const char* name;
    rgb_colour colour;
};

// CSS's values for the names it shares with everyday speech.
constexpr named_colour colour_names[] = {
    {"black", {0, 0, 0}},        {"white", {255, 255, 255}},   {"red", {255, 0, 0}},
    {"lime", {0, 255, 0}},       {"green", {0, 128, 0}},       {"blue", {0, 0, 255}},
    {"yellow", {255, 255, 0}},   {"cyan", {0, 255, 255}},      {"magenta", {255, 0, 255}},
    {"orange", {255, 165, 0}},   {"purple", {128, 0, 128}},    {"grey", {128, 128, 128}},
    {"gray", {128, 128, 128}},   {"silver", {192, 192, 192}},  {"navy", {0, 0, 128}},
};

// The parse in progress: the first error found ends it.
struct parser {
    command_line result;
    bool failed() const { return result.outcome != command_line_outcome::run; }
    void error(std::string line)
    {
        if (failed())
            return;
        result.outcome = command_line_outcome::error;
        result.text = std::move(line);
    }
    void answer(const char* text)
    {
        if (failed())
            return;
        result.outcome = command_line_outcome::answer;
        result.text = text;
    }
};

std::string shown(const char* value) { return quoted_name(value, '\''); }

void take_value(parser* p, const option_name& o, const char* value)
{
    options& opt = p->result.opt;
    switch (o.id) {
    case option_id::snapshot: opt.snapshot_path = value; break;
    case option_id::record: opt.record_path = value; break;
    case option_id::at:
        opt.at = std::strtod(value, nullptr);
        if (!is_decimal(value) || !std::isfinite(opt.at))
            p->error(formatted(message::invalid_at, shown(value).c_str()));
        opt.at_given = true;
        break;
    case option_id::duration:
        opt.duration = std::strtod(value, nullptr);
        if (!is_decimal(value) || !(opt.duration > 0) || !std::isfinite(opt.duration))
            p->error(formatted(message::invalid_duration, shown(value).c_str()));
        break;
    case option_id::rate: {
        long rate = is_whole(value) && std::strlen(value) <= 3 ? std::strtol(value, nullptr, 10) : 0;
        if (rate < 1 || rate > 240)
            p->error(formatted(message::invalid_rate,
                               shown(value).c_str()));
        opt.rate = int(rate);
        break;
    }
    case option_id::size: {
        const char* x = std::strchr(value, 'x');
        std::string w = x ? std::string(value, x) : "", h = x ? std::string(x + 1) : "";
        auto side = [](const std::string& s) {
            return is_whole(s.c_str()) && s.size() <= 6 ? std::strtol(s.c_str(), nullptr, 10) : -1L;
        };
        long width = side(w), height = side(h);
        if (width < 0 || height < 0)
            p->error(formatted(message::invalid_size,
                               shown(value).c_str()));
        else if (width < smallest_side || height < smallest_side || width > largest_side || height > largest_side)
            p->error(formatted(message::size_out_of_range,
                               shown(value).c_str(), smallest_side, largest_side));
        opt.width = int(width), opt.height = int(height);
        opt.size_given = true;
        break;
    }
    case option_id::colour:
    case option_id::background: {
        bool is_colour = o.id == option_id::colour;
        if (!parse_colour(value, is_colour ? &opt.colour : &opt.background))
            p->error(formatted(message::invalid_colour,
                               is_colour ? "--colour" : "--background", shown(value).c_str()));
        (is_colour ? opt.colour_given : opt.background_given) = true;
        break;
    }
    case option_id::headless: opt.headless = true; break;
    case option_id::full_screen: opt.full_screen = true; break;
    case option_id::fps: opt.show_fps = true; break;
    case option_id::info: opt.show_info = true; break;
    case option_id::help: p->answer(help_text); break;
    case option_id::version: p->answer(version_text); break;
    }
}

// The options that only make sense together, once all are known.
void check_combinations(parser* p)
{
    const options& opt = p->result.opt;
    bool keeps = opt.snapshot_path || opt.record_path;
    if (opt.snapshot_path && opt.record_path)
        p->error(message::snapshot_with_record);
    if (opt.record_path && opt.show_fps)
        p->error(message::fps_with_record);
    if (opt.at_given && !keeps)
        p->error(message::at_alone);
    if (!opt.record_path && opt.duration != options{}.duration)
        p->error(message::duration_alone);
    if (!opt.record_path && opt.rate != options{}.rate)
        p->error(message::rate_alone);
    if (opt.headless && !keeps)
        p->error(message::headless_alone);
    if (opt.full_screen && opt.size_given)
        p->error(message::fullscreen_with_size);
    if (opt.full_screen && opt.headless)
        p->error(message::fullscreen_with_headless);
    if (opt.record_path && opt.duration * opt.rate > most_frames)
        p->error(formatted(message::duration_too_long, most_frames, opt.rate));
    else if (opt.record_path && recording_frames(opt) < 1)
        p->error(formatted(message::duration_below_a_frame, opt.rate));
}

}  // namespace

int recording_frames(const options& opt)
{
    return int(std::lround(opt.duration * opt.rate));
}

bool parse_colour(const char* text, rgb_colour* colour)
{
    std::size_t n = std::strlen(text);
    auto hex = [&](std::size_t from, std::size_t digits) {
        unsigned value = 0;
        for (std::size_t i = from; i < from + digits; ++i) {
            int c = std::tolower(static_cast<unsigned char>(text[i]));
            value = value * 16 + unsigned(std::isdigit(c) ? c - '0' : c - 'a' + 10);
        }
        return static_cast<unsigned char>(digits == 1 ? value * 17 : value);
    };
    if (text[0] == '#' && (n == 4 || n == 7)) {
        for (std::size_t i = 1; i < n; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(text[i])))
                return false;
        std::size_t digits = n == 4 ? 1 : 2;
        *colour = {hex(1, digits), hex(1 + digits, digits), hex(1 + 2 * digits, digits)};
        return true;
    }
    for (const named_colour& c : colour_names)
        if (strcasecmp(text, c.name) == 0) {
            *colour = c.colour;
            return true;
        }
    return false;
}

command_line parse_command_line(int argc, char** argv)
{
    parser p;
    const char* extra_operand = nullptr;
    bool options_done = false;
    for (int i = 1; i < argc && !p.failed(); ++i) {
        const char* arg = argv[i];
        const char* value = nullptr;
        const option_name* o = nullptr;
        if (!options_done && std::strcmp(arg, "--") == 0) {
            options_done = true;
            continue;
        }
        if (!options_done && arg[0] == '-' && std::strcmp(arg, standard_input_name) != 0) {
            o = find_option(arg, &value);
            if (!o && !is_existing_file(arg)) {
                p.error(formatted(message::unknown_option, shown(arg).c_str()));
                break;
            }
        }
        if (!o) {
            options& opt = p.result.opt;
            if (opt.data_path && !extra_operand)
                extra_operand = arg;
            opt.data_path = opt.data_path ? opt.data_path : arg;
            continue;
        }
        if (o->takes_value && !value) {
            if (i + 1 == argc) {
                p.error(formatted(message::option_needs_value, o->name));
                break;
            }
            value = argv[++i];
        } else if (!o->takes_value && value) {
            p.error(formatted(message::option_takes_no_value, o->name));
            break;
        }
        take_value(&p, *o, value);
    }
    if (p.failed())
        return p.result;
    if (extra_operand)
        p.error(formatted(message::extra_operand, shown(extra_operand).c_str()));
    check_combinations(&p);
    return p.result;
}

options exit_unless_running(const command_line& parsed)
{
    switch (parsed.outcome) {
    case command_line_outcome::run: break;
    case command_line_outcome::answer:
        std::fputs(parsed.text.c_str(), stdout);
        finish_output();
        std::exit(0);
    case command_line_outcome::error: fail("%s", parsed.text.c_str());
    }
    return parsed.opt;
}
