// SPDX-License-Identifier: MIT
// The PNG encoder in-process: whatever its filter and compression
// settings, the file decodes (by libpng's reader, which shares nothing with
// the writer's settings) to the frame's pixels to the bit, at its size, as
// 8-bit RGB.  Frames of the kinds the settings meet: the program's own (a
// field of one colour and a thin curve: long runs), noise that no run or
// match shortens, every byte value in every channel, and the odd sizes
// where row lengths are not multiples of anything.  A frame cut into
// strips deflated apart is one zlib stream all the same: every chunk's
// CRC holds, the image data inflates whole with its checksum checked, and
// ffmpeg, a decoder of its own, reads the same pixels.
#include "encode.h"

#include "commands.h"
#include "temp_files.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

// A frame of w x h whose pixel (x, y) is colour(x, y) as 0xRRGGBB.
frame_pixels make_frame(int w, int h, const std::function<std::uint32_t(int, int)>& colour)
{
    frame_pixels f;
    f.width = w;
    f.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t c = colour(x, y);
            f.rgb.insert(f.rgb.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
        }
    return f;
}

// The program's kind of frame: the dark grey field and a gold curve of
// single pixels (a rose of radius 0.8 of the half-size, sampled 46080 times).
frame_pixels curve_frame(int size)
{
    std::vector<bool> lit(std::size_t(size) * std::size_t(size));
    for (int i = 0; i < 46080; ++i) {
        double t = 32 * std::numbers::pi * i / 46080.0;
        double r = 0.8 * std::cos(2.2 * t);
        int x = int((r * std::cos(t) + 1) * 0.5 * size), y = int((r * std::sin(t) + 1) * 0.5 * size);
        lit[std::size_t(std::min(y, size - 1)) * std::size_t(size) + std::size_t(std::min(x, size - 1))] = true;
    }
    return make_frame(size, size, [&](int x, int y) {
        return lit[std::size_t(y) * std::size_t(size) + std::size_t(x)] ? 0xFFC759u : 0x1A1A1Au;
    });
}

struct decoded {
    bool read = false;
    int width = 0, height = 0, colour_type = -1, bit_depth = 0;
    std::vector<std::uint8_t> rgb;
};

void png_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The file decoded row by row as it is stored, with no transformation.
decoded read_back(std::FILE* fp)
{
    decoded d;
    std::rewind(fp);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return decoded{};
    }
    png_init_io(png, fp);
    png_read_info(png, info);
    d.width = int(png_get_image_width(png, info));
    d.height = int(png_get_image_height(png, info));
    d.colour_type = png_get_color_type(png, info);
    d.bit_depth = png_get_bit_depth(png, info);
    std::size_t row_bytes = png_get_rowbytes(png, info);
    d.rgb.resize(row_bytes * std::size_t(d.height));
    for (int y = 0; y < d.height; ++y)
        png_read_row(png, d.rgb.data() + std::size_t(y) * row_bytes, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    d.read = true;
    return d;
}

// The first difference of the frame's pixels from rgb, if any.
void expect_pixels(const frame_pixels& frame, const std::vector<std::uint8_t>& rgb, const char* reader)
{
    ASSERT_EQ(rgb.size(), frame.rgb.size()) << reader;
    auto [ours, theirs] = std::mismatch(frame.rgb.begin(), frame.rgb.end(), rgb.begin());
    if (ours != frame.rgb.end()) {
        std::size_t at = std::size_t(ours - frame.rgb.begin());
        std::size_t pixel = at / 3;
        ADD_FAILURE() << reader << ": pixel (" << pixel % std::size_t(frame.width) << ", "
                      << pixel / std::size_t(frame.width) << ") channel " << at % 3 << ": written " << int(*ours)
                      << ", read back " << int(*theirs);
    }
}

std::string file_bytes(std::FILE* fp)
{
    std::rewind(fp);
    std::string bytes;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, fp)) > 0;)
        bytes.append(buf, n);
    return bytes;
}

std::uint32_t big_endian(const std::string& bytes, std::size_t at)
{
    return std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

// A PNG's chunks as the format lays them out, each one's CRC checked.
struct png_chunks {
    std::vector<std::string> types;
    std::string image_data;  // the IDAT chunks' data, joined
    std::string fault;       // empty when the layout holds
};

png_chunks read_chunks(const std::string& bytes)
{
    png_chunks c;
    const std::string signature = "\x89PNG\r\n\x1a\n";
    if (bytes.compare(0, signature.size(), signature) != 0) {
        c.fault = "no PNG signature";
        return c;
    }
    for (std::size_t at = signature.size(); at < bytes.size();) {
        if (at + 12 > bytes.size()) {
            c.fault = "a chunk cut short at byte " + std::to_string(at);
            return c;
        }
        std::size_t length = big_endian(bytes, at);
        if (at + 12 + length > bytes.size()) {
            c.fault = "a chunk longer than the file at byte " + std::to_string(at);
            return c;
        }
        std::string type = bytes.substr(at + 4, 4);
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + at + 4), uInt(4 + length));
        if (crc != big_endian(bytes, at + 8 + length))
            c.fault = "the CRC of chunk " + std::to_string(c.types.size()) + " (" + type + ") is wrong";
        if (type == "IDAT") {
            if (!c.types.empty() && c.types.back() != "IDAT" && c.image_data.size() > 0)
                c.fault = "IDAT chunks apart";
            c.image_data += bytes.substr(at + 8, length);
        }
        c.types.push_back(type);
        at += 12 + length;
    }
    return c;
}

// The rows as the image data holds them, unfiltered: a 0 before each.
std::string filtered_rows(const frame_pixels& frame)
{
    std::string rows;
    std::size_t row_bytes = std::size_t(frame.width) * 3;
    for (int y = 0; y < frame.height; ++y) {
        rows += '\0';
        rows.append(reinterpret_cast<const char*>(frame.rgb.data()) + std::size_t(y) * row_bytes, row_bytes);
    }
    return rows;
}

TEST(encode, png_decodes_to_the_frames_pixels)
{
    std::mt19937 noise(2027);
    struct {
        const char* label;
        frame_pixels frame;
    } const cases[] = {
        {"one pixel", make_frame(1, 1, [](int, int) { return 0x123456u; })},
        {"7 x 3: rows of 21 bytes", make_frame(7, 3, [](int x, int y) { return std::uint32_t(x * 37 + y * 91) * 0x10307u; })},
        {"one row of 4097", make_frame(4097, 1, [](int x, int) { return std::uint32_t(x) * 0x9E3779u; })},
        {"one column of 1000", make_frame(1, 1000, [](int, int y) { return y % 3 ? 0x1A1A1Au : 0xFFC759u; })},
        {"every byte value in each channel", make_frame(256, 3, [](int x, int y) { return std::uint32_t(x) << (8 * y); })},
        {"noise", make_frame(97, 64, [&](int, int) { return std::uint32_t(noise()) & 0xFFFFFFu; })},
        {"one colour", make_frame(600, 600, [](int, int) { return 0x1A1A1Au; })},
        {"a curve on the field, 600 x 600", curve_frame(600)},
        {"a curve on the field, 2400 x 2400", curve_frame(2400)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::FILE* fp = std::tmpfile();
        ASSERT_NE(fp, nullptr);
        ASSERT_TRUE(write_png(fp, c.frame, picture_notes{}));
        decoded d = read_back(fp);
        std::fclose(fp);
        ASSERT_TRUE(d.read) << "libpng could not read the file back";
        EXPECT_EQ(d.width, c.frame.width);
        EXPECT_EQ(d.height, c.frame.height);
        EXPECT_EQ(d.colour_type, PNG_COLOR_TYPE_RGB);
        EXPECT_EQ(d.bit_depth, 8);
        expect_pixels(c.frame, d.rgb, "libpng");
    }
}

// However the rows are cut, the image data is one zlib stream: zlib
// inflates it whole (its Adler-32 checked, nothing after its end) to the
// filtered rows, and libpng decodes the frame.
TEST(encode, png_in_strips_is_one_zlib_stream)
{
    std::mt19937 noise(37);
    struct {
        const char* label;
        frame_pixels frame;
        int strips;
    } const cases[] = {
        {"one strip", curve_frame(600), 1},
        {"a strip a row", make_frame(7, 3, [&](int, int) { return std::uint32_t(noise()) & 0xFFFFFFu; }), 3},
        {"more strips asked than rows", make_frame(5, 2, [](int x, int y) { return std::uint32_t(x + 7 * y) * 0x30507u; }), 9},
        {"uneven strips of noise", make_frame(97, 64, [&](int, int) { return std::uint32_t(noise()) & 0xFFFFFFu; }), 5},
        {"a column in 7", make_frame(1, 1000, [](int, int y) { return y % 3 ? 0x1A1A1Au : 0xFFC759u; }), 7},
        {"one colour, runs across every cut", make_frame(600, 600, [](int, int) { return 0x1A1A1Au; }), 16},
        {"a curve on the field, 2400 x 2400, in 8", curve_frame(2400), 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::FILE* fp = std::tmpfile();
        ASSERT_NE(fp, nullptr);
        ASSERT_TRUE(write_png_in_strips(fp, c.frame, picture_notes{"gyrel", "a test"}, c.strips));
        png_chunks chunks = read_chunks(file_bytes(fp));
        ASSERT_EQ(chunks.fault, "");
        ASSERT_GE(chunks.types.size(), 3u);
        EXPECT_EQ(chunks.types.front(), "IHDR");
        EXPECT_EQ(chunks.types.back(), "IEND");
        std::string rows = filtered_rows(c.frame);
        std::string inflated(rows.size() + 1, '\0');  // a byte more: room to show a stream too long
        uLongf inflated_size = uLongf(inflated.size());
        int status = uncompress(reinterpret_cast<Bytef*>(inflated.data()), &inflated_size,
                                reinterpret_cast<const Bytef*>(chunks.image_data.data()), uLong(chunks.image_data.size()));
        ASSERT_EQ(status, Z_OK) << "zlib: " << zError(status);
        inflated.resize(inflated_size);
        EXPECT_TRUE(inflated == rows) << "the image data inflates to " << inflated.size() << " bytes, not the "
                                      << rows.size() << " of the rows";
        decoded d = read_back(fp);
        std::fclose(fp);
        ASSERT_TRUE(d.read) << "libpng could not read the file back";
        expect_pixels(c.frame, d.rgb, "libpng");
    }
}

// ffmpeg, which decodes PNGs with its own reader, sees the frame's pixels in
// a PNG cut in strips: what the program writes, as its own choice and in
// more strips than it would take.
TEST(encode, ffmpeg_reads_a_png_in_strips)
{
    frame_pixels frame = curve_frame(1200);
    for (int strips : {0, 13}) {
        SCOPED_TRACE(strips ? "13 strips" : "the program's choice");
        temp_dir dir;
        std::string path = (dir.path / "frame.png").string();
        std::FILE* fp = std::fopen(path.c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        ASSERT_TRUE(strips ? write_png_in_strips(fp, frame, picture_notes{}, strips) : write_png(fp, frame, picture_notes{}));
        std::fclose(fp);
        command_result r = run_command("ffmpeg -v error -i " + ::quoted(path) + " -f rawvideo -pix_fmt rgb24 -", false);
        ASSERT_EQ(r.status, 0) << "ffmpeg could not decode the file";
        expect_pixels(frame, std::vector<std::uint8_t>(r.output.begin(), r.output.end()), "ffmpeg");
    }
}

}  // namespace
