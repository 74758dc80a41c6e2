// SPDX-License-Identifier: MIT
#include "recipe.h"

#include "colour.h"
#include "fail.h"
#include "frame_range.h"
#include "formats.h"
#include "pen.h"
#include "version.h"

#include <charconv>
#include <cstdio>

namespace {

// Seconds in the fewest decimal digits that read back as the same double,
// never in an exponent (--at takes plain decimals).
std::string seconds(double s)
{
    char text[400];
    auto [end, error] = std::to_chars(text, text + sizeof text, s, std::chars_format::fixed);
    return error == std::errc() ? std::string(text, end) : "0";
}

std::string hex_colour(std::uint32_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", unsigned(value & 0xFFFFFF));
    return text;
}

// A number in the fewest digits that read back as the same one, never in
// an exponent: a pen's width, a shape's value.
std::string shortest(double v)
{
    char text[400];
    auto [end, error] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
    return error == std::errc() ? std::string(text, end) : "0";
}

std::string shortest(float v)
{
    char text[64];
    auto [end, error] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
    return error == std::errc() ? std::string(text, end) : "0";
}

// The pen a remake draws with, given --size where the picture is not
// 600 x 600, and no --pen: the grown pen of a picture of its own size.
double remake_pen(int width, int height)
{
    options remake;
    if (width != default_side_px || height != default_side_px)
        remake.width = width, remake.height = height;
    return pen_for(remake, width, height);
}

// The options that change the picture, each as " --name=value": its size
// in pixels when it is not 600 x 600 (a remake draws offscreen, where
// --size is pixels whatever the display's scale), the pen where the
// remake would draw with another, the colours when given.
std::string picture_options(const options& opt, int width, int height)
{
    std::string o;
    if (width != default_side_px || height != default_side_px)
        o += " --size=" + std::to_string(width) + "x" + std::to_string(height);
    if (double pen = pen_for(opt, width, height); pen != remake_pen(width, height))
        o += " --pen=" + shortest(pen);
    if (opt.colour)
        o += " --colour=" + hex_colour(pixel_value(*opt.colour));
    if (opt.background_none)
        o += " --background=none";
    else if (opt.background)
        o += " --background=" + hex_colour(pixel_value(*opt.background));
    return o;
}

// --shape's value: the three parameters, and the type when given.
std::string shape_text(const curve_shape& shape)
{
    std::string t = shortest(shape.e_r) + "," + shortest(shape.i_r) + "," + shortest(shape.d);
    if (shape.type)
        t.append(",").append(std::to_string(*shape.type));
    return t;
}

// The remake draws offscreen: the same pixels on any display, or none.
std::string remake_command(const char* kept_as, file_format format)
{
    return std::string("gyrel --headless --") + kept_as + "=again" + format_info(format).extension;
}

// text as one word for a POSIX shell, on one line: in single quotes, each
// quote in it as '\''; a text that holds a control character (or bytes
// that are no UTF-8), which a recipe of one line cannot hold, as the
// output of printf of its bytes in octal escapes.
std::string shell_word(const std::string& text)
{
    if (escaped(text) != text) {
        std::string w = "\"$(printf '";
        for (char c : text) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", unsigned(static_cast<unsigned char>(c)));
            w += octal;
        }
        return w + "')\"";
    }
    std::string w = "'";
    for (char c : text)
        w += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return w + "'";
}

std::string byte_list(const std::int8_t bytes[3], const char* format)
{
    std::string list;
    for (int i = 0; i < 3; ++i) {
        char text[8];
        std::snprintf(text, sizeof text, format, unsigned(static_cast<std::uint8_t>(bytes[i])));
        list += text;
    }
    return list;
}

}  // namespace

std::string frame_recipe(const frame_origin& origin, const options& opt, int width, int height,
                         file_format format)
{
    const std::string again = remake_command("snapshot", format);
    const std::string look = picture_options(opt, width, height);
    if (!origin.updated && opt.shape) {
        std::string shape = shape_text(*opt.shape);
        return "the shape " + shape + "; made again by: " + again + " --shape=" + shape + look;
    }
    if (!origin.updated)
        return "the starting shape; made again by: " + again + look;
    if (!origin.data_name) {
        std::string at = seconds(origin.clock_s);
        return "the clock at " + at + " s; made again by: " + again + " --at=" + at + look;
    }
    // Any moment after 0 takes the file's first three bytes; the clock only
    // turns the curve where a compute shader turns it with the clock, and
    // the project's does not.
    std::string what = "the bytes" + byte_list(origin.bytes, " 0x%02x");
    what += origin.offset >= 0 ? " at offset " + std::to_string(origin.offset) : std::string(", none read yet,");
    what += " of " + quoted_name(origin.data_name);
    std::string at = origin.standing ? seconds(origin.moment_s) : "1";
    return what + "; made again by: printf '" + byte_list(origin.bytes, "\\%03o") + "' >again.bytes && " + again
         + " --at=" + at + look + " again.bytes";
}

std::string recording_recipe(const options& opt, int width, int height, file_format format)
{
    const std::string at = seconds(start_moment_s(opt)), duration = seconds(duration_s(opt));
    const std::string rate = std::to_string(rate_fps(opt));
    // A part of the timeline (--frames, --chunk) names the frames it
    // holds, and its remake draws those again, whatever the part was
    // asked as.
    long long timeline = recording_frames(opt);
    drawn_frames part = frames_drawn(timeline, opt.frames, opt.chunk);
    std::string frames = std::to_string(part.first) + "-" + std::to_string(part.first + part.count - 1);
    std::string what = part.count < timeline
                         ? "frames " + frames + " of a recording of " + std::to_string(timeline) + ": "
                         : std::string();
    what += opt.shape ? "the shape " + shape_text(*opt.shape) + ", then " : std::string();
    what += opt.data_path ? "the bytes of " + quoted_name(opt.data_path) : std::string("the clock");
    what += " from " + at + " s, " + duration + " s at " + rate + " fps";
    std::string command = remake_command("record", format) + " --at=" + at + " --duration=" + duration
                        + " --rate=" + rate;
    if (part.count < timeline)
        command += " --frames=" + frames;
    if (opt.shape)
        command += " --shape=" + shape_text(*opt.shape);
    command += picture_options(opt, width, height);
    // The same data file, after the options: a name that begins with - is
    // no option there.
    if (opt.data_path)
        command += " -- " + shell_word(opt.data_path);
    return what + "; made again by: " + command;
}

picture_notes notes_for(const frame_origin& origin, const options& opt, int width, int height,
                        file_format format)
{
    picture_notes notes;
    notes.software = "gyrel " GYREL_VERSION;
    notes.description = frame_recipe(origin, opt, width, height, format);
    notes.colour = opt.colour ? pixel_value(*opt.colour) : pixel_value(point_colour);
    notes.background = opt.background ? pixel_value(*opt.background) : pixel_value(clear_colour);
    notes.pen_px = pen_for(opt, width, height);
    notes.transparent = opt.background_none;
    return notes;
}
