// SPDX-License-Identifier: MIT
#include "recipe.h"

#include "colour.h"
#include "fail.h"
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

// The options that change the picture, each as " --name=value".
std::string picture_options(const options& opt, int width, int height)
{
    std::string o;
    if (width != default_side_px || height != default_side_px)
        o += " --size=" + std::to_string(width) + "x" + std::to_string(height);
    if (opt.colour)
        o += " --colour=" + hex_colour(pixel_value(*opt.colour));
    if (opt.background)
        o += " --background=" + hex_colour(pixel_value(*opt.background));
    return o;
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
    const std::string again = std::string("gyrel --snapshot=again.") + (format == file_format::svg ? "svg" : "png");
    const std::string look = picture_options(opt, width, height);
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

picture_notes notes_for(const frame_origin& origin, const options& opt, int width, int height,
                        file_format format)
{
    picture_notes notes;
    notes.software = "gyrel " GYREL_VERSION;
    notes.description = frame_recipe(origin, opt, width, height, format);
    notes.colour = opt.colour ? pixel_value(*opt.colour) : pixel_value(point_colour);
    notes.background = opt.background ? pixel_value(*opt.background) : pixel_value(clear_colour);
    return notes;
}
