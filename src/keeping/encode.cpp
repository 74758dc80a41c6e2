// SPDX-License-Identifier: MIT
#include "encode.h"

#include "curve_paths.h"

#include <png.h>
#include <zlib.h>

#include <cctype>
#include <charconv>
#include <string_view>
#include <vector>

namespace {

// libpng's own handlers print its messages; the caller says what failed, in
// one line of its own.
void png_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_warned(png_structp, png_const_charp) {}

bool is_ascii(const std::string& text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// A text chunk: tEXt, whose bytes are Latin-1, for ASCII; iTXt, UTF-8,
// for any other text.
png_text text_chunk(const char* key, const std::string& text)
{
    png_text chunk{};
    chunk.compression = is_ascii(text) ? PNG_TEXT_COMPRESSION_NONE : PNG_ITXT_COMPRESSION_NONE;
    chunk.key = const_cast<char*>(key);
    chunk.text = const_cast<char*>(text.c_str());
    chunk.text_length = text.size();
    return chunk;
}

}  // namespace

bool write_png(std::FILE* fp, const frame_pixels& frame, const picture_notes& notes)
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
    png_text texts[] = {text_chunk("Software", notes.software), text_chunk("Description", notes.description)};
    png_set_text(png, info, texts, 2);
    png_write_info(png, info);
    for (int y = 0; y < frame.height; ++y)
        png_write_row(png, frame.rgb.data() + std::size_t(y) * std::size_t(frame.width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fflush(fp) == 0 && !std::ferror(fp);
}

namespace {

// value with at most decimals places, trailing zeros dropped: 158.75,
// 600, 0.5.
std::string decimal(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.')
            s.pop_back();
    }
    return s;
}

// A coordinate in hundredths of a pixel, in the fewest characters that
// hold it exactly: 12, 12.5, 12.25.
void append_hundredths(std::string* d, std::int32_t value)
{
    char text[16];
    char* end = text;
    if (value < 0)
        *end++ = '-';
    std::uint32_t magnitude = value < 0 ? 0u - std::uint32_t(value) : std::uint32_t(value);
    end = std::to_chars(end, text + sizeof text, magnitude / 100).ptr;
    std::uint32_t part = magnitude % 100;
    if (part != 0) {
        *end++ = '.';
        *end++ = char('0' + part / 10);
        if (part % 10 != 0)
            *end++ = char('0' + part % 10);
    }
    d->append(text, end);
}

void append_vertex(std::string* d, picture_point p)
{
    append_hundredths(d, p.x);
    *d += ' ';
    append_hundredths(d, p.y);
}

// Each line a subpath of its own, on a line of its own: "M x y L x y x y
// ...", or "M x y h0" for a dot, which round caps make a spot one point
// wide.
std::string path_data(const std::vector<picture_line>& lines)
{
    std::string d;
    for (const picture_line& line : lines) {
        if (!d.empty())
            d += '\n';
        d += 'M';
        append_vertex(&d, line[0]);
        if (line.size() == 1) {
            d += "h0";
            continue;
        }
        d += 'L';
        for (std::size_t i = 1; i < line.size(); ++i) {
            if (i > 1)
                d += ' ';
            append_vertex(&d, line[i]);
        }
    }
    return d;
}

// text as XML character data or an attribute's value.
std::string xml_escaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Pixels at 96 to the inch, in millimetres.
std::string millimetres(int pixels) { return decimal(pixels * 25.4 / 96.0, 6) + "mm"; }

}  // namespace

bool write_svg(std::FILE* fp, int width, int height, const graph* g, const picture_notes& notes)
{
    std::string title = xml_escaped(notes.software), description = xml_escaped(notes.description);
    std::fprintf(fp,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\""
                 " xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\"\n"
                 "     width=\"%s\" height=\"%s\" viewBox=\"0 0 %d %d\">\n"
                 "<title>%s</title>\n"
                 "<desc>%s</desc>\n"
                 "<metadata>\n"
                 "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\""
                 " xmlns:cc=\"http://creativecommons.org/ns#\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
                 " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
                 "<cc:Work rdf:about=\"\">\n"
                 "<dc:format>image/svg+xml</dc:format>\n"
                 "<dc:type rdf:resource=\"http://purl.org/dc/dcmitype/StillImage\"/>\n"
                 "<dc:title>%s</dc:title>\n"
                 "<dc:description>%s</dc:description>\n"
                 "<xmp:CreatorTool>%s</xmp:CreatorTool>\n"
                 "</cc:Work>\n"
                 "</rdf:RDF>\n"
                 "</metadata>\n"
                 "<g id=\"background\" inkscape:groupmode=\"layer\" inkscape:label=\"background\">\n"
                 "<rect width=\"%d\" height=\"%d\" fill=\"#%06x\"/>\n"
                 "</g>\n"
                 "<g id=\"curve\" inkscape:groupmode=\"layer\" inkscape:label=\"curve\" fill=\"none\""
                 " stroke=\"#%06x\" stroke-width=\"1\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n",
                 millimetres(width).c_str(), millimetres(height).c_str(), width, height, title.c_str(),
                 description.c_str(), title.c_str(), description.c_str(), title.c_str(), width, height,
                 unsigned(notes.background & 0xFFFFFF), unsigned(notes.colour & 0xFFFFFF));
    std::vector<picture_line> lines = curve_lines(g->points, g->n_points, width, height);
    if (!lines.empty())
        std::fprintf(fp, "<path d=\"%s\"/>\n", path_data(lines).c_str());
    std::fputs("</g>\n</svg>\n", fp);
    return std::fflush(fp) == 0 && !std::ferror(fp);
}

bool write_picture(std::FILE* fp, file_format format, const frame_pixels& frame, const graph* g,
                   const picture_notes& notes)
{
    return format == file_format::png ? write_png(fp, frame, notes)
                                         : write_svg(fp, frame.width, frame.height, g, notes);
}
