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
#include <strings.h>
#include <sys/stat.h>

namespace {

// Turns the argument vector into a checked set of options, or into one text to print before the
// program ends. The loop in parse_command_line finds each option in a table, fetches its value and
// has it converted and range-checked; arguments that are no options become the data file. Once the
// loop has seen every argument, a second pass judges the options against each other. All steps
// share one parser object whose first error or answer sticks, so the order of the checks decides
// which message the user sees. exit_unless_running then prints or fails, or hands the options on.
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
    "                         .apng), through the ffmpeg program; a FILE with %d\n"
    "                         (or %04d) in its name is a sequence of pictures\n"
    "      --at=SECONDS     the frame to save, or the recording's first: the\n"
    "                         program's clock standing at SECONDS (default 0)\n"
    "      --duration=SECONDS  the recording's length (default 10)\n"
    "      --rate=FPS       the recording's frames a second, 1 to 240 (default 30)\n"
    "      --frames=N|A-B|A-  only these frames of the recording, counted from 0\n"
    "      --chunk=K/N      only the K-th of N equal parts of those frames\n"
    "      --headless       draw offscreen, without a window, even with a display\n"
    "                         (without DISPLAY and WAYLAND_DISPLAY, --snapshot and\n"
    "                         --record always do)\n"
    "      --benchmark      time a fixed run of frames (--frames=N, default 300)\n"
    "                         and print its figures and a score\n"
    "      --results=FILE   with --benchmark: every figure and sample as JSON\n"
    "      --recipe=FILE    print the recipe a picture or recording of gyrel's\n"
    "                         carries, the command that makes it again\n"
    "\n"
    "The picture:\n"
    "      --size=WxH       the window's size, and so the pictures' (default 600x600)\n"
    "      --colour=COLOUR  the curve's colour: #RRGGBB, #RGB or a name (black,\n"
    "                         white, red, lime, green, blue, yellow, cyan, magenta,\n"
    "                         orange, purple, grey, silver, navy)\n"
    "      --background=COLOUR  the colour behind the curve (default dark grey), or\n"
    "                         none: transparent where the picture's format allows\n"
    "      --pen=WIDTH      the pen's width in pixels (grows with --size by default)\n"
    "      --shape=E_R,I_R,D[,TYPE]  the curve drawn first: the fixed and rolling\n"
    "                         circles' radii, the pen's distance, the curve's type\n"
    "      --fullscreen     start full screen on the primary monitor\n"
    "\n"
    "On the desktop (drawn where the host says, until it ends the program):\n"
    "      --window-id=ID   draw into the X window ID (decimal, or hexadecimal\n"
    "                         after 0x) that another program made\n"
    "      --root           draw into $XSCREENSAVER_WINDOW, as a screensaver, or\n"
    "                         else into the root window, the desktop's background\n"
    "      --wallpaper      draw as the wallpaper of every output (Wayland's\n"
    "                         layer shell: sway, Hyprland, KWin and others)\n"
    "      --output=NAME    with --wallpaper: only this output (repeatable)\n"
    "      --layer=LAYER    with --wallpaper: background (default), bottom, top or\n"
    "                         overlay\n"
    "      --max-fps=N      at most N frames a second (default 30 on the desktop,\n"
    "                         no limit elsewhere; 0 for none)\n"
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

// GYREL_VERSION has to be a string literal: it is joined to its neighbours by the compiler, not
// formatted at run time.
const char version_text[] =
    "gyrel " GYREL_VERSION "\n"
    "Copyright (C) 2026 the gyrel authors\n"
    "License MIT: <https://spdx.org/licenses/MIT.html>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Lets parse_command_line take an unknown argument with a leading dash as a data file when
// something of that name exists. Any entry stat can reach counts, a directory too; a path that
// cannot be examined counts as missing.
bool is_existing_file(const char* path)
{
    struct stat st{};
    return stat(path, &st) == 0;
}

// A decimal number as people write one: digits, with at most one point
// among or after them (no spaces, no exponent, no hexadecimal); a leading
// minus sign only where signed allows it.
bool is_decimal(const char* text, bool signed_allowed = false)
{
    // Only one minus sign is skipped, so "--1" fails in the loop below, and "-" alone fails for
    // want of a digit.
    if (signed_allowed && *text == '-')
        ++text;
    bool digits = false, point = false;
    for (const char* c = text; *c; ++c) {
        if (std::isdigit(static_cast<unsigned char>(*c)))
            digits = true;
        else if (*c == '.' && !point)
            point = true;
        else
            return false;
    }
    // At least one digit is needed: "5.", ".5" and "5" pass, while "" and "." do not. Callers lean
    // on this to refuse empty values.
    return digits;
}

// No sign and no point, so a text that passes is never negative. That leaves -1 free as
// whole_number's answer for "not a number".
bool is_whole(const char* text)
{
    return is_decimal(text) && !std::strchr(text, '.');
}

// A whole number of at most max_digits digits, as a long long; -1 when the
// text is none.
long long whole_number(const std::string& text, std::size_t max_digits = 12)
{
    // The length is checked before the conversion, so strtoll cannot overflow with the limits used
    // here (12 digits at most). Leading zeros count as digits: with max_digits 3, "0030" is
    // refused.
    if (!is_whole(text.c_str()) || text.size() > max_digits)
        return -1;
    return std::strtoll(text.c_str(), nullptr, 10);
}

// The largest recording, in frames: a day at the highest rate.
constexpr double most_frames = 24.0 * 3600.0 * 240.0;
// The largest side --size takes before the driver is asked, in pixels.
constexpr int largest_side = 65536;
constexpr int smallest_side = 16;
// The widest pen, pixels: the widest point Mesa's drivers draw.
constexpr double widest_pen_px = 255;
// --shape's radii and pen distance, normalized device units: the picture
// is 2 wide, so a larger value draws the curve off it.
constexpr double largest_shape_value = 1;
// The highest --max-fps; 0 means no limit.
constexpr int highest_max_fps = 1000;

// One id for each meaning, not for each spelling. take_value's switch handles every id and has no
// default, so a compiler that warns about unhandled enumerators points at one added here and
// forgotten there.
enum class option_id { snapshot, record, at, duration, rate, frames, chunk, benchmark, results, size, headless,
                       colour, background, pen, shape, full_screen, window_id, root, wallpaper, output, layer,
                       max_fps, fps, info, recipe, help, version };

// takes_value must agree with the option's case in take_value: with false, that case may be handed
// a null value, which the converting cases cannot take.
struct option_name {
    const char* name;
    option_id id;
    bool takes_value;
};

// Several spellings may share an id, as --colour and --color do, or --root and -root. Messages
// about a missing or unwanted value use the spelling from the matched row, whereas those of
// check_combinations name one fixed spelling.
constexpr option_name known_options[] = {
    {"--snapshot", option_id::snapshot, true},       {"--record", option_id::record, true},
    {"--at", option_id::at, true},                   {"--duration", option_id::duration, true},
    {"--rate", option_id::rate, true},               {"--frames", option_id::frames, true},
    {"--chunk", option_id::chunk, true},             {"--benchmark", option_id::benchmark, false},
    {"--results", option_id::results, true},         {"--size", option_id::size, true},
    {"--headless", option_id::headless, false},      {"--colour", option_id::colour, true},
    {"--color", option_id::colour, true},            {"--background", option_id::background, true},
    {"--pen", option_id::pen, true},                 {"--shape", option_id::shape, true},
    {"--fullscreen", option_id::full_screen, false}, {"--window-id", option_id::window_id, true},
    {"-window-id", option_id::window_id, true},      {"--root", option_id::root, false},
    {"-root", option_id::root, false},               {"--wallpaper", option_id::wallpaper, false},
    {"--output", option_id::output, true},           {"--layer", option_id::layer, true},
    {"--max-fps", option_id::max_fps, true},         {"--fps", option_id::fps, false},
    {"--info", option_id::info, false},              {"--recipe", option_id::recipe, true},
    {"--help", option_id::help, false},              {"--version", option_id::version, false},
};

// The option that arg names, as "--name" or "--name=value"; nullptr for
// none.  *value is the part after "=", or nullptr.
const option_name* find_option(const char* arg, const char** value)
{
    // A name matches only when the argument ends there or goes on with "=", so neither
    // abbreviations nor longer words match: "--rate=25" finds --rate with value "25", "--rates"
    // finds nothing. Because of this the order of the rows does not matter.
    for (const option_name& o : known_options) {
        std::size_t n = std::strlen(o.name);
        // "--size=" gives an empty string and "--size" gives nullptr. The caller tells them apart:
        // only nullptr makes it take the next argument as the value.
        if (std::strncmp(arg, o.name, n) == 0 && (arg[n] == '\0' || arg[n] == '=')) {
            *value = arg[n] == '=' ? arg + n + 1 : nullptr;
            return &o;
        }
    }
    return nullptr;
}

// Looked up by parse_colour without regard to case, after the # forms have been ruled out.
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

// Matched by exact spelling in take_value, so unlike a colour name "Top" is refused.
struct layer_name {
    const char* name;
    shell_layer layer;
};

constexpr layer_name layer_names[] = {
    {"background", shell_layer::background}, {"bottom", shell_layer::bottom},
    {"top", shell_layer::top},               {"overlay", shell_layer::overlay},
};

// The parse in progress: the first error found ends it.
struct parser {
    // Holds the options gathered so far together with the outcome, which stays run until error or
    // answer changes it.
    command_line result;
    // True for an answer as well as for an error: either one ends the parse loop and makes later
    // errors and answers do nothing.
    bool failed() const { return result.outcome != command_line_outcome::run; }
    // Keeps the first message only, which lets callers report one problem after another without
    // testing in between.
    void error(std::string line)
    {
        if (failed())
            return;
        result.outcome = command_line_outcome::error;
        result.text = std::move(line);
    }
    // Stops the parse like an error does. With "--help --bogus" the help is shown and --bogus is
    // never looked at; the other way round the unknown option is reported.
    void answer(const char* text)
    {
        if (failed())
            return;
        result.outcome = command_line_outcome::answer;
        result.text = text;
    }
};

// Quotes the user's own text the same way in each message that repeats it.
std::string shown(const char* value) { return quoted_name(value, '\''); }

// text split at each sep.
std::vector<std::string> split(const std::string& text, char sep)
{
    // Starts with one empty part, so n separators always give n + 1 parts and empty ones are kept:
    // "10-" becomes "10" and "", and an empty text becomes one empty part. The parsers below count
    // on that to notice missing pieces.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == sep)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// --frames: N, A-B or A-; false for anything else, N of 0 and B before A.
bool parse_frame_span(const char* text, frame_span* span)
{
    std::vector<std::string> parts = split(text, '-');
    if (parts.size() == 1) {
        // A lone N is a count and not an index: "5" becomes the span 0 to 4. whole_number's -1
        // falls under the same test as 0.
        long long n = whole_number(parts[0]);
        if (n < 1)
            return false;
        *span = {0, n - 1};
        return true;
    }
    if (parts.size() != 2)
        return false;
    // "-5" splits into "" and "5", and the empty first part gives -1, so a range without a start
    // is refused here.
    long long first = whole_number(parts[0]);
    if (first < 0)
        return false;
    // "10-" is an open range: last stays empty, and check_combinations later measures it against
    // the recording's length.
    if (parts[1].empty()) {
        *span = {first, std::nullopt};
        return true;
    }
    // Both ends are included, so "7-7" is one frame. A last part that is no number gives -1, which
    // is below any first that got this far, so one comparison catches both mistakes.
    long long last = whole_number(parts[1]);
    if (last < first)
        return false;
    *span = {first, last};
    return true;
}

// --chunk: K/N, K from 1 to N.
bool parse_chunk(const char* text, chunk_part* chunk)
{
    std::vector<std::string> parts = split(text, '/');
    if (parts.size() != 2)
        return false;
    // Six digits at most keep both numbers within an int for the casts below. K counts from 1, so
    // "1/4" is the first quarter and "0/4" is refused.
    long long index = whole_number(parts[0], 6), count = whole_number(parts[1], 6);
    if (count < 1 || index < 1 || index > count)
        return false;
    *chunk = {int(index), int(count)};
    return true;
}

// --shape: E_R,I_R,D[,TYPE], each value within its range.
bool parse_shape(const char* text, curve_shape* shape)
{
    std::vector<std::string> parts = split(text, ',');
    if (parts.size() != 3 && parts.size() != 4)
        return false;
    float values[3];
    for (int i = 0; i < 3; ++i) {
        // The radii and the distance may be negative. This test has to stand before strtod, which
        // would also accept exponents, hexadecimal, "inf" and "nan", and would stop quietly at
        // trailing letters.
        if (!is_decimal(parts[std::size_t(i)].c_str(), true))
            return false;
        // The range is tested in double and the value kept is read again as a float. So 1.00000001
        // is refused although it would round to 1 as a float, and the stored number is rounded
        // once, straight from the text.
        double v = std::strtod(parts[std::size_t(i)].c_str(), nullptr);
        if (!(std::fabs(v) <= largest_shape_value))
            return false;
        values[i] = std::strtof(parts[std::size_t(i)].c_str(), nullptr);
    }
    *shape = {values[0], values[1], values[2], std::nullopt};
    if (parts.size() == 4) {
        const std::string& t = parts[3];
        // Two characters are enough for every accepted type, from "-3" to "1", and they keep
        // strtol's result small. The point is looked for separately because is_decimal lets one
        // through.
        if (!is_decimal(t.c_str(), true) || t.find('.') != std::string::npos || t.size() > 2)
            return false;
        // Without a fourth part the type stays empty, which is different from giving type 0.
        long type = std::strtol(t.c_str(), nullptr, 10);
        if (type < -3 || type > 1)
            return false;
        shape->type = int(type);
    }
    return true;
}

// --window-id: decimal, or hexadecimal after 0x, of at most 32 bits; 0
// names no window.
bool parse_window_id(const char* text, unsigned long* id)
{
    std::string t = text;
    bool hex = t.starts_with("0x") || t.starts_with("0X");
    std::string digits = hex ? t.substr(2) : t;
    // The prefix alone, "0x", has no digits left and is refused. Eight hexadecimal digits are
    // exactly 32 bits; ten decimal digits can go beyond them, which the value test further down
    // catches.
    if (digits.empty() || digits.size() > (hex ? 8u : 10u))
        return false;
    // Checking each character keeps out the signs and spaces strtoull would accept, and
    // hexadecimal letters when no 0x came first: "1f" is refused, "0x1f" is 31.
    for (char c : digits)
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
            return false;
    unsigned long long value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    if (value == 0 || value > 0xFFFFFFFFull)
        return false;
    *id = static_cast<unsigned long>(value);
    return true;
}

// Converts one option's value and stores it. A value that fails its test is still stored, but the
// error recorded by then ends the parse loop. An option given twice keeps its last value, except
// --output, which collects them. value is null for a flag given without "=".
void take_value(parser* p, const option_name& o, const char* value)
{
    options& opt = p->result.opt;
    switch (o.id) {
    case option_id::snapshot: opt.snapshot_path = value; break;
    case option_id::record: opt.record_path = value; break;
    case option_id::results: opt.results_path = value; break;
    case option_id::recipe: opt.recipe_path = value; break;
    case option_id::at: {
        // A long enough row of digits makes strtod return infinity, hence the isfinite test beside
        // is_decimal. Zero is a valid moment; a negative one is refused because is_decimal gets no
        // permission for a sign.
        double at = std::strtod(value, nullptr);
        if (!is_decimal(value) || !std::isfinite(at))
            p->error(formatted(message::invalid_at, shown(value).c_str()));
        else if (at > latest_moment_s)
            p->error(formatted(message::at_too_late, shown(value).c_str(), latest_moment_s));
        opt.at = at;
        break;
    }
    case option_id::duration: {
        // Unlike --at, zero is refused. A positive length too short to hold one frame passes here
        // and is caught in check_combinations, where the rate is known as well.
        double duration = std::strtod(value, nullptr);
        if (!is_decimal(value) || !(duration > 0) || !std::isfinite(duration))
            p->error(formatted(message::invalid_duration, shown(value).c_str()));
        opt.duration = duration;
        break;
    }
    case option_id::rate: {
        // Three digits are enough for 240; a longer text gives -1 and fails the lower bound.
        long long rate = whole_number(value, 3);
        if (rate < 1 || rate > 240)
            p->error(formatted(message::invalid_rate, shown(value).c_str()));
        opt.rate = int(rate);
        break;
    }
    case option_id::frames: {
        frame_span span;
        if (!parse_frame_span(value, &span))
            p->error(formatted(message::invalid_frames, shown(value).c_str()));
        opt.frames = span;
        break;
    }
    case option_id::chunk: {
        chunk_part chunk;
        if (!parse_chunk(value, &chunk))
            p->error(formatted(message::invalid_chunk, shown(value).c_str()));
        opt.chunk = chunk;
        break;
    }
    case option_id::size: {
        // Splits at the first x. Without one both halves are empty and count as invalid;
        // "600x400x2" leaves "400x2" as the height, which is no whole number.
        const char* x = std::strchr(value, 'x');
        std::string w = x ? std::string(value, x) : "", h = x ? std::string(x + 1) : "";
        long long width = whole_number(w, 6), height = whole_number(h, 6);
        // Two different messages: a text that is no WxH at all, and a proper size beyond the
        // limits, such as 10x600, whose message states the limits.
        if (width < 0 || height < 0)
            p->error(formatted(message::invalid_size, shown(value).c_str()));
        else if (width < smallest_side || height < smallest_side || width > largest_side || height > largest_side)
            p->error(formatted(message::size_out_of_range, shown(value).c_str(), smallest_side, largest_side));
        // Width and height are set together, so the other checks ask only opt.width to learn
        // whether --size was given.
        opt.width = int(width), opt.height = int(height);
        break;
    }
    case option_id::colour: {
        rgb_colour colour;
        if (!parse_colour(value, &colour))
            p->error(formatted(message::invalid_colour, "--colour", shown(value).c_str()));
        opt.colour = colour;
        break;
    }
    case option_id::background: {
        // "none": no paper at all, where the picture's format can say so.
        if (strcasecmp(value, "none") == 0) {
            // "none" and a colour replace each other, so that the last --background wins: each
            // branch clears what the other one sets.
            opt.background_none = true;
            opt.background.reset();
            break;
        }
        rgb_colour colour;
        if (!parse_colour(value, &colour))
            p->error(formatted(message::invalid_colour, "--background", shown(value).c_str()));
        opt.background = colour;
        opt.background_none = false;
        break;
    }
    case option_id::pen: {
        // Fractions are allowed and the widest pen itself passes. An infinite result from too many
        // digits fails the upper bound, so no isfinite test is needed.
        double pen = std::strtod(value, nullptr);
        if (!is_decimal(value) || !(pen > 0) || pen > widest_pen_px)
            p->error(formatted(message::invalid_pen, shown(value).c_str(), widest_pen_px));
        opt.pen = pen;
        break;
    }
    case option_id::shape: {
        curve_shape shape;
        if (!parse_shape(value, &shape))
            p->error(formatted(message::invalid_shape, shown(value).c_str()));
        opt.shape = shape;
        break;
    }
    case option_id::window_id: {
        unsigned long id = 0;
        if (!parse_window_id(value, &id))
            p->error(formatted(message::invalid_window_id, shown(value).c_str()));
        opt.window_id = id;
        break;
    }
    case option_id::output:
        // Repeated names add up in the order given; an empty name is refused.
        if (!*value)
            p->error(formatted(message::invalid_output, shown(value).c_str()));
        opt.outputs.emplace_back(value);
        break;
    case option_id::layer: {
        const layer_name* found = nullptr;
        for (const layer_name& l : layer_names)
            if (std::strcmp(value, l.name) == 0)
                found = &l;
        if (!found)
            p->error(formatted(message::invalid_layer, shown(value).c_str()));
        else
            opt.layer = found->layer;
        break;
    }
    case option_id::max_fps: {
        // 0 is a valid value, so the test is for below 0, which is how whole_number reports a text
        // that is no number.
        long long fps = whole_number(value, 4);
        if (fps < 0 || fps > highest_max_fps)
            p->error(formatted(message::invalid_max_fps, shown(value).c_str(), highest_max_fps));
        opt.max_fps = int(fps);
        break;
    }
    case option_id::benchmark: opt.benchmark = true; break;
    case option_id::headless: opt.headless = true; break;
    case option_id::full_screen: opt.full_screen = true; break;
    case option_id::root: opt.root = true; break;
    case option_id::wallpaper: opt.wallpaper = true; break;
    case option_id::fps: opt.show_fps = true; break;
    case option_id::info: opt.show_info = true; break;
    case option_id::help: p->answer(help_text); break;
    case option_id::version: p->answer(version_text); break;
    }
}

// The first of the options given, named for a message; nullptr for none.
const char* first_given(std::initializer_list<std::pair<bool, const char*>> given)
{
    // The order of the list is the order of preference: when several options are given, the
    // message names the earliest one in the list.
    for (auto [is_given, name] : given)
        if (is_given)
            return name;
    return nullptr;
}

// The frames the recording's timeline holds, for --frames and --chunk.
long long timeline_frames(const options& opt)
{
    // A recording's timeline follows from its length and rate; otherwise the benchmark's default
    // count stands in, and --frames may ask for more than that.
    if (opt.record_path)
        return recording_frames(opt);
    return default_benchmark_frames;
}

// The options that only make sense together, once all are known.  Each
// asks whether an option was given, never whether its value is the
// default's.
void check_combinations(parser* p)
{
    const options& opt = p->result.opt;
    // given is the whole complaint, "the option is there and what it needs is not", so call sites
    // pass both halves joined. Only the first call that finds fault leaves a message.
    auto needs = [&](bool given, const char* option, const char* needed) {
        if (given)
            p->error(formatted(message::option_needs, option, needed));
    };
    // other is nullptr when no rival was given, which makes first_given's result usable here as it
    // is.
    auto conflict = [&](bool given, const char* option, const char* other) {
        if (given && other)
            p->error(formatted(message::options_conflict, option, other));
    };
    // keeps covers --snapshot, --record and --benchmark; desktop is the name of the first desktop
    // option given, or nullptr, so it serves both as a test and as the word in a message.
    bool keeps = keeps_frames(opt);
    const char* desktop = first_given({{opt.window_id.has_value(), "--window-id"}, {opt.root, "--root"},
                                       {opt.wallpaper, "--wallpaper"}});

    if (opt.recipe_path) {
        // Has to name every option there is, directly or through keeps and desktop; one added to
        // the program and not here would be ignored silently next to --recipe. The optional values
        // are tested for presence, so "--at=0" counts too.
        bool anything_else = opt.data_path || keeps || desktop || opt.at || opt.duration || opt.rate || opt.frames
                          || opt.chunk || opt.results_path || opt.headless || opt.width || opt.colour
                          || opt.background || opt.background_none || opt.pen || opt.shape || opt.full_screen
                          || !opt.outputs.empty() || opt.layer || opt.max_fps || opt.show_fps || opt.show_info;
        if (anything_else)
            p->error(message::recipe_alone);
        // The remaining rules concern drawing, which --recipe does not do.
        return;
    }
    if (opt.snapshot_path && opt.record_path)
        p->error(message::snapshot_with_record);
    conflict(opt.benchmark, "--benchmark", first_given({{opt.snapshot_path != nullptr, "--snapshot"},
                                                        {opt.record_path != nullptr, "--record"}}));
    // --fps is refused with a recording or a benchmark, but not with --snapshot.
    if (const char* fixed = first_given({{opt.record_path != nullptr, "--record"}, {opt.benchmark, "--benchmark"}});
        opt.show_fps && fixed)
        p->error(formatted(message::fps_on_fixed_clock, fixed));
    needs(opt.at && !keeps, "--at", "--snapshot, --record or --benchmark");
    needs(opt.duration && !opt.record_path, "--duration", "--record");
    needs(opt.rate && !opt.record_path && !opt.benchmark, "--rate", "--record or --benchmark");
    needs(opt.frames && !opt.record_path && !opt.benchmark, "--frames", "--record or --benchmark");
    needs(opt.chunk && !opt.record_path, "--chunk", "--record");
    needs(opt.results_path && !opt.benchmark, "--results", "--benchmark");
    needs(opt.headless && !keeps, "--headless", "--snapshot, --record or --benchmark");
    needs(!opt.outputs.empty() && !opt.wallpaper, "--output", "--wallpaper");
    needs(opt.layer && !opt.wallpaper, "--layer", "--wallpaper");
    if (opt.full_screen && opt.width)
        p->error(message::fullscreen_with_size);
    if (opt.full_screen && opt.headless)
        p->error(message::fullscreen_with_headless);
    // The desktop modes draw where their host says, until it ends them.
    conflict(opt.window_id && opt.root, "--window-id", "--root");
    // The third argument is never null, so the condition before it alone decides; the choice only
    // picks which of the two options is named.
    conflict(opt.wallpaper && (opt.window_id || opt.root), "--wallpaper", opt.root ? "--root" : "--window-id");
    if (desktop)
        conflict(true, desktop, first_given({{opt.snapshot_path != nullptr, "--snapshot"},
                                             {opt.record_path != nullptr, "--record"},
                                             {opt.benchmark, "--benchmark"},
                                             {opt.headless, "--headless"},
                                             {opt.full_screen, "--fullscreen"},
                                             {opt.width.has_value(), "--size"}}));
    // A run on the fixed clock draws as fast as it can.
    conflict(opt.max_fps.has_value(), "--max-fps", first_given({{opt.snapshot_path != nullptr, "--snapshot"},
                                                                {opt.record_path != nullptr, "--record"},
                                                                {opt.benchmark, "--benchmark"}}));
    // The checks below calculate with the length, rate and ranges, so they run only when no
    // message stands yet.
    if (p->failed())
        return;
    // The product is compared as a double before recording_frames turns it into an int: up to
    // 20,736,000 frames fit one easily. At 30 frames a second that allows 691,200 seconds, eight
    // days. The branch after it catches a product that rounds to 0, such as 0.01 s at 30, which is
    // 0.3 of a frame.
    if (opt.record_path && duration_s(opt) * rate_fps(opt) > most_frames)
        p->error(formatted(message::duration_too_long, most_frames, rate_fps(opt)));
    else if (opt.record_path && recording_frames(opt) < 1)
        p->error(formatted(message::duration_below_a_frame, rate_fps(opt)));
    // Without --frames or --chunk there is no range to check.
    if (p->failed() || !(opt.frames || opt.chunk))
        return;
    // A range within the timeline: a recording's ends with --duration; an
    // open range needs one.
    frame_span span = opt.frames.value_or(frame_span{0, timeline_frames(opt) - 1});
    // Only a recording has an end that an open range can run to, so "--frames=10-" with
    // --benchmark is refused. For a recording both ends are compared with the timeline: 300 frames
    // have the indices 0 to 299, so "300-" and "0-300" are both past the end.
    if (!span.last && !opt.record_path)
        p->error(message::frames_open_without_duration);
    else if (opt.record_path && (span.first >= timeline_frames(opt) || (span.last && *span.last >= timeline_frames(opt))))
        p->error(formatted(message::frames_past_end, int(timeline_frames(opt) - 1)));
    if (p->failed() || !opt.chunk)
        return;
    // Both ends are included, hence the + 1: 10-19 is ten frames. An open range ends at the
    // timeline's last frame. With more parts than frames some part would be empty, so 1/11 of ten
    // frames is refused.
    long long frames = span.last.value_or(timeline_frames(opt) - 1) - span.first + 1;
    if (opt.chunk->count > frames)
        p->error(formatted(message::chunk_beyond_frames, opt.chunk->count, int(frames)));
}

}  // namespace

// True when the run leaves frames or figures behind instead of playing until it is closed; --at
// and --headless are allowed only then.
bool keeps_frames(const options& o)
{
    return o.snapshot_path || o.record_path || o.benchmark;
}

// True for the modes that draw on a surface named by another program or by the desktop;
// frame_rate_limit gives them a default limit.
bool on_desktop_surface(const options& o)
{
    return o.window_id || o.root || o.wallpaper;
}

// Frames a second, with 0 for no limit. An explicit --max-fps=0 is returned as it is and so lifts
// the desktop's default, because the option's presence is tested and not its value.
int frame_rate_limit(const options& o)
{
    if (o.max_fps)
        return *o.max_fps;
    return on_desktop_surface(o) ? default_desktop_fps : 0;
}

// Rounds to the nearest frame instead of cutting off, since decimal lengths are seldom exact in
// binary: 0.29 s at 100 frames a second multiplies to slightly less than 29 and still gives 29
// frames. For options that passed check_combinations the result is at least 1 and fits an int.
int recording_frames(const options& o)
{
    return int(std::lround(duration_s(o) * rate_fps(o)));
}

// Accepts #RGB, #RRGGBB and the names in colour_names. *colour is written only on success, so
// after false it still holds what the caller put there.
bool parse_colour(const char* text, rgb_colour* colour)
{
    std::size_t n = std::strlen(text);
    // Expects hexadecimal digits only; the loop further down makes sure of that before the first
    // call. A single digit is doubled by multiplying with 17: in #f80 the digits give 15 * 17 =
    // 255, 8 * 17 = 136 and 0.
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
        // The channels start at 1, 1 + digits and 1 + 2 * digits, just after the #: at 1, 2, 3 in
        // the short form and 1, 3, 5 in the long one.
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

// Every spelling in the table's order, so aliases such as --color and -root appear as entries of
// their own.
std::vector<std::string> option_names()
{
    std::vector<std::string> names;
    for (const option_name& o : known_options)
        names.emplace_back(o.name);
    return names;
}

// Expects the program's name in argv[0] and starts after it. The result is complete only when its
// outcome is run; otherwise the options hold whatever was read before the parse stopped.
command_line parse_command_line(int argc, char** argv)
{
    parser p;
    const char* extra_operand = nullptr;
    bool options_done = false;
    for (int i = 1; i < argc && !p.failed(); ++i) {
        const char* arg = argv[i];
        const char* value = nullptr;
        const option_name* o = nullptr;
        // Only the first "--" ends the options; a second one is taken as the data file's name.
        if (!options_done && std::strcmp(arg, "--") == 0) {
            options_done = true;
            continue;
        }
        // A lone "-" means standard input and is an operand, so it is kept away from the option
        // table.
        if (!options_done && arg[0] == '-' && std::strcmp(arg, standard_input_name) != 0) {
            o = find_option(arg, &value);
            // Known options come first: a file named "--fps" can be reached only after "--". Any
            // other name with a leading dash is accepted as the data file if it exists, and
            // reported as an unknown option if not.
            if (!o && !is_existing_file(arg)) {
                p.error(formatted(message::unknown_option, shown(arg).c_str()));
                break;
            }
        }
        if (!o) {
            options& opt = p.result.opt;
            // The first operand stays the data file and the second is only remembered. It is
            // reported after the loop, so that a later --help or a faulty option goes before it.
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
            // Takes the next argument whatever it looks like, which lets "--shape -0.5,0.2,0.3"
            // work, but also means that "--snapshot --fps" saves to a file called "--fps".
            // Advancing i keeps the value from being read again as an argument.
            value = argv[++i];
        } else if (!o->takes_value && value) {
            p.error(formatted(message::option_takes_no_value, o->name));
            break;
        }
        take_value(&p, *o, value);
    }
    // Combinations are judged only when each option was good by itself; an answer such as the help
    // text leaves here too.
    if (p.failed())
        return p.result;
    if (extra_operand)
        p.error(formatted(message::extra_operand, shown(extra_operand).c_str()));
    // Runs even after an extra operand was reported, since the parser keeps that first message
    // anyway.
    check_combinations(&p);
    return p.result;
}

// Returns the options of a run that is to go ahead. For an answer it writes the text to the output
// and ends the process with status 0.
options exit_unless_running(const command_line& parsed)
{
    switch (parsed.outcome) {
    case command_line_outcome::run: break;
    case command_line_outcome::answer:
        put_output(parsed.text.c_str());
        finish_output();
        std::exit(0);
    // The text goes through "%s" because it can repeat what the user typed, and a percent sign in
    // it must not be read as a format.
    case command_line_outcome::error: fail("%s", parsed.text.c_str());
    }
    return parsed.opt;
}
