// SPDX-License-Identifier: MIT
// make_icons: the desktop icons, made from gyrel's own PNG snapshot of a
// frame.
//
//   make_icons SNAPSHOT.png OUT-DIR
//
// Writes OUT-DIR/SIZExSIZE/apps/gyrel.png for the hicolor sizes from 16 to
// 512 and OUT-DIR/scalable/apps/gyrel.svg.  Each icon is a rounded tile of
// the snapshot's background colour, transparent around it, holding the
// snapshot's curve in its own colour, centred and scaled to the tile.  The
// background is the picture's most common colour; the curve is every pixel
// that differs from it by more than the driver's rounding, and its colour
// the most common among those.  The curve is thickened: every one of its
// pixels grows into a disc, and the discs of neighbouring pixels merge into
// a line.  Small icons get lines thicker in proportion, so that at 16
// pixels the curve still reads as a curve and not as a haze.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct rgb {
    double r, g, b;
};

struct snapshot {
    rgb background{}, curve{};
    std::vector<std::pair<int, int>> lit;  // each pixel of the curve, x from the left, y from the top
};

[[noreturn]] void die(const std::string& why)
{
    std::fprintf(stderr, "make_icons: %s\n", why.c_str());
    std::exit(1);
}

std::uint32_t packed(const png_byte* p) { return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]; }

rgb unpacked(std::uint32_t c) { return {double(c >> 16), double((c >> 8) & 0xFF), double(c & 0xFF)}; }

// The colour seen most often among colours.
std::uint32_t most_common(const std::map<std::uint32_t, long>& colours)
{
    return std::max_element(colours.begin(), colours.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

// Whether c differs from the background by more than one step in a
// channel: the driver rounds a clear colour such as 0.1 * 255 either way.
bool differs(std::uint32_t c, std::uint32_t background)
{
    for (int shift : {16, 8, 0})
        if (std::abs(int((c >> shift) & 0xFF) - int((background >> shift) & 0xFF)) > 1)
            return true;
    return false;
}

// The snapshot decoded by libpng, in whatever form it is stored (RGB as
// gyrel writes it, grey, a palette or 16 bits), as 8-bit RGB.
snapshot read_snapshot(const fs::path& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        die("cannot read " + path.string() + ": " + image.message);
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        die("cannot read " + path.string() + ": " + image.message);
    const int w = int(image.width), h = int(image.height);
    std::map<std::uint32_t, long> all, drawn;
    for (std::size_t i = 0; i < pixels.size(); i += 3)
        ++all[packed(&pixels[i])];
    snapshot s;
    const std::uint32_t background = most_common(all);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t c = packed(&pixels[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3]);
            if (differs(c, background)) {
                s.lit.emplace_back(x, y);
                ++drawn[c];
            }
        }
    if (s.lit.empty())
        die(path.string() + " holds no curve: every pixel is of the background's colour");
    s.background = unpacked(background);
    s.curve = unpacked(most_common(drawn));
    return s;
}

// Where the curve goes in an icon: its centre and extent in the snapshot's
// pixels.
struct extent {
    double cx, cy, side;
};

extent curve_extent(const snapshot& s)
{
    int x0 = s.lit[0].first, x1 = x0, y0 = s.lit[0].second, y1 = y0;
    for (auto [x, y] : s.lit) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    return {(x0 + x1 + 1) / 2.0, (y0 + y1 + 1) / 2.0, double(std::max(x1 - x0, y1 - y0) + 1)};
}

// The curve's line width in icon pixels: thicker, in proportion, the
// smaller the icon.
double line_width(int size) { return 1.2 + size / 40.0; }

// The tile: a rounded square inset by a thirty-second of the size, corner
// radius 18 % of it.
struct tile {
    double inset, radius;
};

tile tile_for(double size) { return {size / 32.0, size * 0.18}; }

bool in_tile(const tile& t, double size, double x, double y)
{
    double lo = t.inset + t.radius, hi = size - t.inset - t.radius;
    double dx = x < lo ? lo - x : x > hi ? x - hi : 0;
    double dy = y < lo ? lo - y : y > hi ? y - hi : 0;
    if (x < t.inset || y < t.inset || x > size - t.inset || y > size - t.inset)
        return false;
    return dx * dx + dy * dy <= t.radius * t.radius;
}

// The curve's scale in icon pixels per snapshot pixel: the curve with its
// line fills 78 % of the icon.
double curve_scale(const extent& e, double size, double width) { return (0.78 * size - width) / e.side; }

void write_png(const fs::path& path, int size, const std::vector<unsigned char>& rgba)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        die("cannot write " + path.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png)))
        die("libpng failed on " + path.string());
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(size), png_uint_32(size), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y)
        png_write_row(png, rgba.data() + std::size_t(y) * std::size_t(size) * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0)
        die("cannot write " + path.string());
}

// Renders one icon, 4 x 4 samples a pixel: each sample is the curve's
// colour within half a line width of a curve pixel's centre, else the tile's
// within the tile, else transparent; a pixel is its samples' mean, in
// premultiplied colour.
std::vector<unsigned char> render(const snapshot& s, const extent& e, int size)
{
    constexpr int ss = 4;
    const int n = size * ss;
    const double width = line_width(size), k = curve_scale(e, size, width);
    const tile t = tile_for(size);
    // The curve's samples: a disc stamped at every curve pixel's centre.
    std::vector<bool> curve(std::size_t(n) * std::size_t(n), false);
    const double r = width / 2 * ss;
    for (auto [x, y] : s.lit) {
        double cx = (size / 2.0 + (x + 0.5 - e.cx) * k) * ss, cy = (size / 2.0 + (y + 0.5 - e.cy) * k) * ss;
        for (int v = std::max(0, int(cy - r)); v <= std::min(n - 1, int(cy + r)); ++v)
            for (int u = std::max(0, int(cx - r)); u <= std::min(n - 1, int(cx + r)); ++u) {
                double du = u + 0.5 - cx, dv = v + 0.5 - cy;
                if (du * du + dv * dv <= r * r)
                    curve[std::size_t(v) * std::size_t(n) + std::size_t(u)] = true;
            }
    }
    std::vector<unsigned char> rgba(std::size_t(size) * std::size_t(size) * 4);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            double sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < ss; ++j)
                for (int i = 0; i < ss; ++i) {
                    int u = px * ss + i, v = py * ss + j;
                    const rgb* c = curve[std::size_t(v) * std::size_t(n) + std::size_t(u)] ? &s.curve
                                 : in_tile(t, size, (u + 0.5) / ss, (v + 0.5) / ss) ? &s.background
                                                                                    : nullptr;
                    if (c)
                        sum[0] += c->r, sum[1] += c->g, sum[2] += c->b, sum[3] += 1;
                }
            unsigned char* out = &rgba[(std::size_t(py) * std::size_t(size) + std::size_t(px)) * 4];
            for (int ch = 0; ch < 3; ++ch)
                out[ch] = sum[3] > 0 ? (unsigned char)std::lround(sum[ch] / sum[3]) : 0;
            out[3] = (unsigned char)std::lround(255.0 * sum[3] / (ss * ss));
        }
    return rgba;
}

// The scalable icon: the tile, and a square for every pixel of the curve,
// moved and scaled onto it and outlined with round joins to the line width
// of a 128 pixel icon.
std::string scalable(const snapshot& s, const extent& e)
{
    constexpr double size = 512;
    const double width = line_width(128) * size / 128, k = curve_scale(e, size, width);
    const tile t = tile_for(size);
    auto hex = [](const rgb& c) {
        char b[8];
        std::snprintf(b, sizeof b, "#%02x%02x%02x", int(c.r), int(c.g), int(c.b));
        return std::string(b);
    };
    char head[1024];
    std::snprintf(head, sizeof head,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"512\" height=\"512\" viewBox=\"0 0 512 512\">\n"
                  "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" rx=\"%g\" fill=\"%s\"/>\n"
                  "<path transform=\"translate(%.4f %.4f) scale(%.6f)\" fill=\"%s\" stroke=\"%s\""
                  " stroke-width=\"%.4f\" stroke-linejoin=\"round\" stroke-linecap=\"round\" d=\"",
                  t.inset, t.inset, size - 2 * t.inset, size - 2 * t.inset, t.radius, hex(s.background).c_str(),
                  size / 2 - e.cx * k, size / 2 - e.cy * k, k, hex(s.curve).c_str(), hex(s.curve).c_str(),
                  (width - k) / k);
    std::string squares;
    for (auto [x, y] : s.lit)
        squares += "M" + std::to_string(x) + " " + std::to_string(y) + "h1v1h-1z";
    return head + squares + "\"/>\n</svg>\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: make_icons SNAPSHOT.png OUT-DIR\n", stderr);
        return 2;
    }
    snapshot s = read_snapshot(argv[1]);
    extent e = curve_extent(s);
    fs::path out = argv[2];
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        fs::path dir = out / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        fs::create_directories(dir);
        write_png(dir / "gyrel.png", size, render(s, e, size));
    }
    fs::create_directories(out / "scalable/apps");
    std::ofstream svg(out / "scalable/apps/gyrel.svg", std::ios::binary);
    svg << scalable(s, e);
    if (!svg.flush())
        die("cannot write the scalable icon");
    return 0;
}
