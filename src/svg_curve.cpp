// SPDX-License-Identifier: MIT
#include "svg_curve.h"

#include "curve_paths.h"

#include <cstdlib>
#include <string_view>

namespace {

// value with at most decimals places, trailing zeros dropped: 158.75,
// 600, 0.5.
std::string decimal(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    // Without a point there is nothing to trim: with decimals 0, "600" must keep its zeros.
    if (s.find('.') != std::string::npos) {
        // The search stops at the point at the latest, so "600.000000" becomes "600." and then
        // "600", while "158.750000" becomes "158.75".
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.')
            s.pop_back();
    }
    return s;
}

// A coordinate in hundredths of a pixel, in the fewest characters that
// hold it exactly.
void append_hundredths(std::string* d, std::int32_t value)
{
    char text[24];
    // The value is widened before the sign is dropped, so where long has 64 bits even the lowest
    // 32-bit value has a magnitude.
    long magnitude = std::labs(long(value));
    long whole = magnitude / 100, part = magnitude % 100;
    // The sign is written apart from the whole part, which loses it between -1 and 0: -50 has
    // whole 0 and must give "-0.5".
    const char* sign = value < 0 ? "-" : "";
    // 1200 gives "12", 1250 gives "12.5" and 1205 gives "12.05", where the padding keeps the zero
    // after the point.
    if (part == 0)
        std::snprintf(text, sizeof text, "%s%ld", sign, whole);
    else if (part % 10 == 0)
        std::snprintf(text, sizeof text, "%s%ld.%ld", sign, whole, part / 10);
    else
        std::snprintf(text, sizeof text, "%s%ld.%02ld", sign, whole, part);
    *d += text;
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
        // The first point is read unchecked, so a line must hold at least one.
        append_vertex(&d, line[0]);
        if (line.size() == 1) {
            d += "h0";
            continue;
        }
        d += 'L';
        for (std::size_t i = 1; i < line.size(); ++i) {
            // The letter L already separates the first pair, so spaces start with the second.
            // Points (0, 0), (100, 0) and (100, 250) in hundredths give "M0 0L1 0 1 2.5".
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
        // Each input character is looked at once, so the ampersand of an inserted entity is not
        // escaped again: "a<b&c" gives "a&lt;b&amp;c". An apostrophe passes unchanged, so an
        // attribute holding the result needs double quotes.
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

// Writes the whole document to fp, which stays open for the caller, and returns false if writing
// failed. The viewBox is in pixels, so path coordinates need no conversion, while the outer size
// is in millimetres: 600 pixels become 158.75mm.
bool write_curve_svg(std::FILE* fp, const point* points, std::uint32_t n_points, int width, int height,
                     const svg_look& look)
{
    std::string title = xml_escaped(look.title), description = xml_escaped(look.description);
    // The arguments follow the order of the placeholders, with the title used three times and the
    // description twice. Each colour is masked to its low 24 bits, so that it prints as exactly
    // six hex digits.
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
                 unsigned(look.background & 0xFFFFFF), unsigned(look.colour & 0xFFFFFF));
    // With no lines to draw, the path is left out and the curve layer stays empty, but the
    // document is still complete.
    std::vector<picture_line> lines = curve_lines(points, n_points, width, height);
    if (!lines.empty())
        std::fprintf(fp, "<path d=\"%s\"/>\n", path_data(lines).c_str());
    std::fputs("</g>\n</svg>\n", fp);
    // Flushing comes first because buffered bytes may fail only when they are pushed out, as on a
    // full disk; ferror then reports a failure in the earlier writes, whose results are not
    // checked.
    return std::fflush(fp) == 0 && !std::ferror(fp);
}
