// SPDX-License-Identifier: MIT
#include "encode.h"

#include "curve_paths.h"
#include "fail.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <functional>
#include <new>
#include <sched.h>
#include <string_view>
#include <system_error>
#include <thread>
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

// --- the PNG's image data ---------------------------------------------------
// The image data is one zlib stream over the rows, each row led by its
// filter byte (0: none).  A large frame is cut into strips of whole rows,
// each deflated on a thread of its own into a raw deflate stream, as
// parallel gzip does: every strip but the last ends with a sync flush,
// which closes its last block and pads it to a byte, so that the next
// strip's blocks can follow it; the last one ends with the final block.
// Joined behind the zlib header and followed by the Adler-32 of all the
// rows (the strips' checksums combined), they are one valid stream, which
// any inflater reads as if it were made in one piece.  A strip starts with
// an empty window: with run-length matching, whose matches reach back one
// pixel at most, that costs a few bytes at each strip's start.

// The smallest strip worth a thread of its own: 256 KiB of the program's
// rows deflate in about a quarter of a millisecond, several times what it
// costs to start and join a thread; a 600 x 600 frame is 4 strips, which
// take a third of one strip's time (bench/png_bench, docs/performance.md).
constexpr std::size_t least_strip_bytes = 256u << 10;
// Beyond 8 strips a 2400 x 2400 frame gains a few tenths of a millisecond
// more, while the threads take cores from the driver's, which draw the
// next frames meanwhile.
constexpr int most_strips = 8;

struct strip {
    int first_row = 0, rows = 0;
    std::vector<unsigned char> deflated;  // raw deflate: no header, no checksum
    uLong adler = 1;                      // Adler-32 of the strip's filtered rows
    uLong length = 0;                     // bytes of those rows
    bool ok = false;
    bool out_of_memory = false;           // its thread could not have the memory it needed
};

// The processors this process may run on.
int usable_processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

int strip_count(const frame_pixels& frame)
{
    std::size_t bytes = std::size_t(frame.height) * (1 + std::size_t(frame.width) * std::size_t(frame.channels));
    std::size_t by_size = std::max<std::size_t>(1, bytes / least_strip_bytes);
    return int(std::min<std::size_t>({by_size, std::size_t(most_strips), std::size_t(usable_processors()),
                                      std::size_t(std::max(1, frame.height))}));
}

void deflate_strip(const frame_pixels& frame, strip* s, bool last)
{
    std::size_t row_bytes = std::size_t(frame.width) * std::size_t(frame.channels);
    std::vector<unsigned char> rows(std::size_t(s->rows) * (1 + row_bytes));
    for (int y = 0; y < s->rows; ++y) {
        unsigned char* to = rows.data() + std::size_t(y) * (1 + row_bytes);
        to[0] = PNG_FILTER_VALUE_NONE;
        std::memcpy(to + 1, frame.rgb.data() + std::size_t(s->first_row + y) * row_bytes, row_bytes);
    }
    s->length = uLong(rows.size());
    s->adler = adler32(adler32(0, nullptr, 0), rows.data(), uInt(rows.size()));

    z_stream z{};
    // A frame is a field of one colour crossed by a thin curve: long runs
    // of one byte pattern.  Rows left unfiltered and compressed by zlib's
    // run-length matching encode the program's frames five times as fast
    // as libpng's defaults (adaptive filters, level 6), in files 1.0 to 2.0
    // times as large.  Window bits -15: raw deflate, a 32 KiB window.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK)
        return;
    // deflateBound covers the whole stream; a sync flush adds at most an
    // empty stored block (5 bytes) and the last bits.
    s->deflated.resize(deflateBound(&z, uLong(rows.size())) + 16);
    z.next_in = rows.data();
    z.avail_in = uInt(rows.size());
    z.next_out = s->deflated.data();
    z.avail_out = uInt(s->deflated.size());
    int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    int status = deflate(&z, flush);
    while (status == Z_OK && (z.avail_in > 0 || z.avail_out == 0 || (last && status != Z_STREAM_END))) {
        std::size_t done = s->deflated.size() - z.avail_out;
        s->deflated.resize(s->deflated.size() * 2);
        z.next_out = s->deflated.data() + done;
        z.avail_out = uInt(s->deflated.size() - done);
        status = deflate(&z, flush);
    }
    s->ok = last ? status == Z_STREAM_END : status == Z_OK || status == Z_BUF_ERROR;
    s->deflated.resize(s->deflated.size() - z.avail_out);
    deflateEnd(&z);
}

// The frame's rows deflated in n strips, on as many threads.
std::vector<strip> deflated_strips(const frame_pixels& frame, int n)
{
    std::vector<strip> strips(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        strip& s = strips[std::size_t(i)];
        s.first_row = int(std::int64_t(frame.height) * i / n);
        s.rows = int(std::int64_t(frame.height) * (i + 1) / n) - s.first_row;
    }
    // Memory that runs out on a thread (which then throws, fail.h) is told
    // once every thread is joined, as it would be on this one.
    auto deflate_in_memory = [&frame](strip* s, bool last) {
        try {
            deflate_strip(frame, s, last);
        } catch (const std::bad_alloc&) {
            s->out_of_memory = true;
        }
    };
    std::vector<std::thread> workers;
    for (int i = 1; i < n; ++i) {
        try {
            workers.emplace_back(deflate_in_memory, &strips[std::size_t(i)], i == n - 1);
        } catch (const std::system_error&) {
            // No thread to be had: this one deflates the strip itself.
            deflate_in_memory(&strips[std::size_t(i)], i == n - 1);
        }
    }
    deflate_in_memory(&strips[0], n == 1);
    for (std::thread& t : workers)
        t.join();
    for (const strip& s : strips)
        if (s.out_of_memory)
            out_of_memory();
    return strips;
}

void put_u32(unsigned char* to, uLong value)
{
    to[0] = (unsigned char)(value >> 24), to[1] = (unsigned char)(value >> 16);
    to[2] = (unsigned char)(value >> 8), to[3] = (unsigned char)value;
}

}  // namespace

bool write_png(std::FILE* fp, const frame_pixels& frame, const picture_notes& notes)
{
    return write_png_in_strips(fp, frame, notes, strip_count(frame));
}

bool write_png_in_strips(std::FILE* fp, const frame_pixels& frame, const picture_notes& notes, int strips_asked)
{
    int n = std::clamp(strips_asked, 1, std::max(1, frame.height));
    std::vector<strip> strips = deflated_strips(frame, n);
    uLong adler = strips[0].adler;
    for (std::size_t i = 0; i < strips.size(); ++i) {
        if (!strips[i].ok)
            return false;
        if (i > 0)
            adler = adler32_combine(adler, strips[i].adler, z_off_t(strips[i].length));
    }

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
    // A frame with alpha (a background of none) keeps it: the curve's
    // pixels opaque, the rest transparent.
    png_set_IHDR(png, info, png_uint_32(frame.width), png_uint_32(frame.height), 8,
                 frame.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_text texts[] = {text_chunk("Software", notes.software), text_chunk("Description", notes.description)};
    png_set_text(png, info, texts, 2);
    // The signature, the header and the text chunks, by libpng; then the
    // image data, one IDAT chunk a strip, and the end.
    png_write_info(png, info);
    // The zlib header: deflate with a 32 KiB window, no dictionary, the
    // "fastest" level flag (as zlib marks a run-length stream); its 16 bits
    // a multiple of 31.
    strips.front().deflated.insert(strips.front().deflated.begin(), {0x78, 0x01});
    unsigned char checksum[4];
    put_u32(checksum, adler);
    strips.back().deflated.insert(strips.back().deflated.end(), checksum, checksum + 4);
    for (const strip& s : strips)
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), s.deflated.data(), s.deflated.size());
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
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
std::string millimetres(double pixels) { return decimal(pixels * 25.4 / 96.0, 6) + "mm"; }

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
                 "</metadata>\n",
                 millimetres(width).c_str(), millimetres(height).c_str(), width, height, title.c_str(),
                 description.c_str(), title.c_str(), description.c_str(), title.c_str());
    // A transparent background is none: no layer for it at all.
    if (!notes.transparent)
        std::fprintf(fp,
                     "<g id=\"background\" inkscape:groupmode=\"layer\" inkscape:label=\"background\">\n"
                     "<rect width=\"%d\" height=\"%d\" fill=\"#%06x\"/>\n"
                     "</g>\n",
                     width, height, unsigned(notes.background & 0xFFFFFF));
    std::fprintf(fp,
                 "<g id=\"curve\" inkscape:groupmode=\"layer\" inkscape:label=\"curve\" fill=\"none\""
                 " stroke=\"#%06x\" stroke-width=\"%s\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n",
                 unsigned(notes.colour & 0xFFFFFF), millimetres(notes.pen_px).c_str());
    std::vector<picture_line> lines = curve_lines(g->points, g->n_points, width, height, notes.pen_px);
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
