// SPDX-License-Identifier: MIT
#include "encode.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// libpng's own handlers print its messages; the caller says what failed, in
// one line of its own.
void png_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_warned(png_structp, png_const_charp) {}

}  // namespace

bool write_png(std::FILE* fp, const frame_pixels& frame)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // libpng reports its failures (a short write among them) by a jump here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, fp);
    // A frame is a field of one colour crossed by a thin curve: long runs
    // of one byte pattern.  Rows left unfiltered and compressed by zlib's
    // run-length matching encode the program's frames five times as fast
    // as libpng's defaults (adaptive filters, level 6), in files 1.0 to 2.0
    // times as large: 6 to 135 KB from 600 x 600 to 2400 x 2400
    // (bench/png_bench, docs/performance.md).
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_strategy(png, Z_RLE);
    png_set_IHDR(png, info, png_uint_32(frame.width), png_uint_32(frame.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < frame.height; ++y)
        png_write_row(png, frame.rgb.data() + std::size_t(y) * std::size_t(frame.width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fflush(fp) == 0 && !std::ferror(fp);
}

namespace {

std::uint32_t pixel_colour(const frame_pixels& frame, int x, int y)
{
    const std::uint8_t* p = &frame.rgb[(std::size_t(y) * std::size_t(frame.width) + std::size_t(x)) * 3];
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

// Whether the pixel shows something other than the clear colour; one step
// either way is the driver's rounding of 0.1 * 255.
bool is_drawn(const frame_pixels& frame, int x, int y, std::uint32_t background)
{
    std::uint32_t c = pixel_colour(frame, x, y);
    for (int shift : {16, 8, 0})
        if (std::abs(int((c >> shift) & 0xFF) - int((background >> shift) & 0xFF)) > 1)
            return true;
    return false;
}

// One square per pixel that a point lit: the pixels about where its
// position falls (x from the left, y from the top of the framebuffer) that
// show something other than the background, in their colour.  The
// rasteriser puts a point in the pixel of its position or, where its
// rounding of the position differs from ours, in a neighbour: taking the
// lit pixels among the nine makes the squares the window's own points.
// The squares of one colour form one path, in the order the points were
// drawn.
}  // namespace

bool write_svg(std::FILE* fp, const frame_pixels& frame, const graph* g, std::uint32_t background)
{
    const int w = frame.width, h = frame.height;
    std::vector<bool> done(std::size_t(w) * std::size_t(h), false);
    std::vector<std::pair<std::uint32_t, std::string>> paths;  // colour, path data
    for (std::uint32_t i = 0; i < g->n_points; ++i) {
        // The viewport's mapping of normalized device coordinates, y up.
        double xw = (double(g->points[i].position.x) + 1.0) * 0.5 * w;
        double yw = (double(g->points[i].position.y) + 1.0) * 0.5 * h;
        if (!(xw >= -1.0 && xw < w + 1.0 && yw >= -1.0 && yw < h + 1.0))
            continue;
        int px = int(std::floor(xw)), py = h - 1 - int(std::floor(yw));
        for (int y = std::max(py - 1, 0); y <= std::min(py + 1, h - 1); ++y)
            for (int x = std::max(px - 1, 0); x <= std::min(px + 1, w - 1); ++x) {
                std::size_t at = std::size_t(y) * std::size_t(w) + std::size_t(x);
                if (done[at] || !is_drawn(frame, x, y, background))
                    continue;
                done[at] = true;
                std::uint32_t colour = pixel_colour(frame, x, y);
                auto it = paths.begin();
                while (it != paths.end() && it->first != colour)
                    ++it;
                if (it == paths.end())
                    it = paths.insert(paths.end(), {colour, std::string()});
                char square[48];
                std::snprintf(square, sizeof square, "M%d %dh1v1h-1z", x, y);
                it->second += square;
            }
    }
    std::fprintf(fp,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\""
                 " shape-rendering=\"crispEdges\">\n"
                 "<rect width=\"%d\" height=\"%d\" fill=\"#%06x\"/>\n",
                 w, h, w, h, w, h, unsigned(background));
    for (const auto& [colour, d] : paths)
        std::fprintf(fp, "<path fill=\"#%06x\" d=\"%s\"/>\n", unsigned(colour), d.c_str());
    std::fputs("</svg>\n", fp);
    return std::fflush(fp) == 0 && !std::ferror(fp);
}

bool write_picture(std::FILE* fp, picture_format format, const frame_pixels& frame, const graph* g,
                   std::uint32_t background)
{
    return format == picture_format::png ? write_png(fp, frame) : write_svg(fp, frame, g, background);
}


bool picture_format_of(const std::string& name, picture_format* format)
{
    std::size_t slash = name.rfind('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    std::size_t dot = base.rfind('.');
    std::string extension = dot == std::string::npos ? "" : base.substr(dot + 1);
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "png")
        *format = picture_format::png;
    else if (extension == "svg")
        *format = picture_format::svg;
    else
        return false;
    return true;
}
