// SPDX-License-Identifier: MIT
// Reading a file's recipe back (recipe_reader.h) from small files made
// here by hand, chunk by chunk, box by box, element by element and block
// by block, as each format lays them out; and the notes a finished GIF or
// APNG is given (video_notes.h), read back by the same reader and walked
// independently here.  The pictures come from the real encoders
// (encode.h).  The recordings the program makes, read back and remade:
// e2e/recipe_test.cpp.
#include "encode.h"
#include "recipe_reader.h"
#include "temp_files.h"
#include "video_notes.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string be32(std::uint32_t v)
{
    return {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
}

// --- PNG ------------------------------------------------------------------------

// A chunk, its CRC computed as a PNG's is.
std::string chunk(const std::string& type, const std::string& data)
{
    std::string body = type + data;
    return be32(std::uint32_t(data.size())) + body
         + be32(std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

const std::string signature = "\x89PNG\r\n\x1a\n";
const std::string ihdr = chunk("IHDR", be32(1) + be32(1) + std::string("\x08\x02\0\0\0", 5));
const std::string iend = chunk("IEND", "");

std::string deflated(const std::string& text)
{
    uLongf n = compressBound(uLong(text.size()));
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()));
    out.resize(n);
    return out;
}

const std::string nul(1, '\0');

// --- MP4 --------------------------------------------------------------------------

std::string box(const std::string& type, const std::string& content) { return be32(std::uint32_t(8 + content.size())) + type + content; }

// The metadata as ffmpeg writes it: moov, udta, meta (a full box) with its
// handler, ilst, the comment item and its data (type 1: UTF-8; locale 0).
std::string mp4_with_comment(const std::string& text)
{
    std::string item = box("\xA9" "cmt", box("data", be32(1) + be32(0) + text));
    std::string meta = box("meta", be32(0) + box("hdlr", std::string(8, '\0') + "mdirappl" + std::string(9, '\0'))
                                       + box("ilst", item));
    return box("ftyp", "isom" + be32(512) + "isomiso2") + box("moov", box("mvhd", std::string(100, '\0'))
                                                                        + box("udta", meta));
}

// --- WebM -------------------------------------------------------------------------

// An element: its ID as written, and a one-byte size (data under 127
// bytes), or the unknown size.
std::string element(const std::string& id, const std::string& data) { return id + char(0x80 | data.size()) + data; }
std::string unknown_size_element(const std::string& id, const std::string& data) { return id + "\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF" + data; }

const std::string ebml_header = element("\x1A\x45\xDF\xA3", element("\x42\x82", "webm"));

std::string simple_tag(const std::string& name, const std::string& value)
{
    return element("\x67\xC8", element("\x45\xA3", name) + element("\x44\x87", value));
}

std::string tags(const std::string& simple_tags)
{
    return element("\x12\x54\xC3\x67", element("\x73\x73", element("\x63\xC0", "") + simple_tags));
}

// --- GIF --------------------------------------------------------------------------

// A GIF of frames 1 x 1 frames, each a graphic control extension of the
// given delay and an image of one pixel, with a global table of two
// colours; as ffmpeg's muxer writes them, after its loop extension.
std::string gif(int frames, int delay)
{
    std::string g = "GIF89a" + std::string("\x01\x00\x01\x00\x80\x00\x00", 7) + std::string(6, '\x7f');
    g += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int i = 0; i < frames; ++i) {
        g += std::string("\x21\xF9\x04\x04", 4) + char(delay) + std::string("\x00\x00\x00", 3);
        g += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10) + std::string("\x02\x02\x44\x01\x00", 5);
    }
    return g + "\x3B";
}

// Each graphic control extension's delay, walked here block by block.
std::vector<int> gif_delays(const std::string& g)
{
    std::vector<int> delays;
    std::size_t at = 13 + ((g[10] & 0x80) ? 3 * (2 << (g[10] & 7)) : 0);
    auto sub_blocks = [&] {
        while (at < g.size() && g[at] != 0)
            at += 1 + std::size_t(static_cast<unsigned char>(g[at]));
        ++at;
    };
    while (at < g.size() && g[at] != '\x3B') {
        if (g[at] == '\x21') {
            if (g[at + 1] == '\xF9')
                delays.push_back(static_cast<unsigned char>(g[at + 4]) | static_cast<unsigned char>(g[at + 5]) << 8);
            at += 2;
            sub_blocks();
        } else if (g[at] == '\x2C') {
            at += 11;
            sub_blocks();
        } else {
            ADD_FAILURE() << "no block at " << at;
            break;
        }
    }
    return delays;
}

struct read_case {
    const char* label;
    std::string bytes;
    const char* kind;  // nullptr: none of the formats
    bool found;
    std::string recipe = "";
};

void expect_read(const read_case& c)
{
    SCOPED_TRACE(c.label);
    temp_file f(c.bytes);
    file_recipe r = read_file_recipe(f.path.c_str());
    EXPECT_EQ(r.error, 0);
    EXPECT_STREQ(r.kind, c.kind);
    EXPECT_EQ(r.found, c.found);
    EXPECT_EQ(r.recipe, c.recipe);
}

TEST(recipe_reader, each_format_by_its_bytes_and_its_metadata)
{
    const std::string recipe = "the clock at 8.8 s; made again by: gyrel --snapshot=again.png --at=8.8";
    const std::string other_chunk = chunk("tEXt", "Software" + nul + "gyrel 1");
    const read_case cases[] = {
        // PNG
        {"a PNG's Description in tEXt, after another text", signature + ihdr + other_chunk
             + chunk("tEXt", "Description" + nul + recipe) + chunk("IDAT", "x") + iend, "PNG", true, recipe},
        {"tEXt is Latin-1: its bytes above 127 come back as UTF-8",
         signature + ihdr + chunk("tEXt", "Description" + nul + "caf\xE9") + iend, "PNG", true, "caf\xC3\xA9"},
        {"compressed, in zTXt", signature + ihdr + chunk("zTXt", "Description" + nul + nul + deflated(recipe)) + iend,
         "PNG", true, recipe},
        {"UTF-8, in iTXt with a language", signature + ihdr
             + chunk("iTXt", "Description" + nul + nul + nul + "de" + nul + "Beschreibung" + nul + "d\xC3\xA4ta") + iend,
         "PNG", true, "d\xC3\xA4ta"},
        {"compressed iTXt", signature + ihdr + chunk("iTXt", "Description" + nul + "\x01" + nul + nul + nul + deflated(recipe)) + iend,
         "PNG", true, recipe},
        {"text after the image, where an APNG's stands", signature + ihdr + chunk("acTL", be32(2) + be32(0))
             + chunk("IDAT", "x") + chunk("tEXt", "Description" + nul + recipe) + iend, "APNG", true, recipe},
        {"a PNG with other texts only", signature + ihdr + other_chunk + iend, "PNG", false},
        {"a chunk whose length runs past the end", signature + ihdr + be32(1000) + "tEXt" + "Description", "PNG", false},
        {"nothing read past IEND", signature + ihdr + iend + chunk("tEXt", "Description" + nul + recipe), "PNG", false},
        // MP4
        {"an MP4's comment", mp4_with_comment(recipe), "MP4", true, recipe},
        {"an MP4 without metadata", box("ftyp", "isom") + box("moov", box("mvhd", "")), "MP4", false},
        {"an MP4 whose box runs past the end", box("ftyp", "isom") + be32(4000) + "moov" + box("udta", ""), "MP4", false},
        // WebM
        {"a WebM's COMMENT among its tags, the segment of unknown size",
         ebml_header + unknown_size_element("\x18\x53\x80\x67", element("\x15\x49\xA9\x66", "")
                                                                 + tags(simple_tag("ENCODER", "Lavf") + simple_tag("COMMENT", recipe.substr(0, 100)))),
         "WebM", true, recipe.substr(0, 100)},
        {"a WebM whose tags come after a cluster of unknown size",
         ebml_header + unknown_size_element("\x18\x53\x80\x67", unknown_size_element("\x1F\x43\xB6\x75", element("\xE7", "\x00"))
                                                                 + tags(simple_tag("COMMENT", "late"))),
         "WebM", false},
        {"a WebM with other tags only", ebml_header + element("\x18\x53\x80\x67", tags(simple_tag("ENCODER", "Lavf"))),
         "WebM", false},
        {"a WebM of tags nested a hundred thousand deep",
         ebml_header + [] {
             // Each level a Tags element whose 8-byte size holds the rest.
             const std::string inner = simple_tag("COMMENT", "deep");
             constexpr int levels = 100000;
             std::string nested;
             for (int level = levels; level >= 1; --level) {
                 std::uint64_t size = inner.size() + 12 * std::uint64_t(level - 1);
                 nested += "\x12\x54\xC3\x67\x01";
                 for (int byte = 6; byte >= 0; --byte)
                     nested += char(size >> (8 * byte) & 0xFF);
             }
             return unknown_size_element("\x18\x53\x80\x67", nested + inner);
         }(),
         "WebM", false},
        // GIF
        {"a GIF's comment between its frames", [&] {
             std::string g = gif(2, 5);
             std::string comment = "\x21\xFE";
             comment += char(recipe.size()) + recipe + nul;
             g.insert(g.size() - 1 - 23, comment);  // before the last frame
             return g;
         }(), "GIF", true, recipe},
        {"a GIF without a comment", gif(3, 4), "GIF", false},
        {"a GIF cut short in a frame", gif(3, 4).substr(0, 50), "GIF", false},
        // SVG
        {"an SVG's description, its entities resolved",
         "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><desc>a &amp; b &lt;c&gt; &quot;d&quot; &#233;&#x20AC;</desc></svg>",
         "SVG", true, "a & b <c> \"d\" \xC3\xA9\xE2\x82\xAC"},
        {"an SVG without one", "  <svg xmlns=\"http://www.w3.org/2000/svg\"/>", "SVG", false},
        // none
        {"a text file", "the clock at 8.8 s", nullptr, false},
        {"an empty file", "", nullptr, false},
    };
    for (const read_case& c : cases)
        expect_read(c);
}

// The encoders' own notes read back: a PNG's Description whatever its
// chunk, an SVG's description whatever it escapes.
TEST(recipe_reader, the_pictures_the_encoders_write)
{
    frame_pixels frame{.width = 2, .height = 2, .rgb = std::vector<std::uint8_t>(12, 40)};
    graph g{};
    for (std::string recipe : {"the starting shape; made again by: gyrel --snapshot=again.png",
                               "the bytes of \"d\xC3\xA4ta\" & <more>; made again by: printf '\\001' >again.bytes"}) {
        for (file_format format : {file_format::png, file_format::svg}) {
            SCOPED_TRACE(recipe);
            temp_file f;
            std::FILE* fp = std::fopen(f.path.c_str(), "wb");
            ASSERT_TRUE(fp);
            ASSERT_TRUE(write_picture(fp, format, frame, &g, picture_notes{.software = "gyrel", .description = recipe}));
            std::fclose(fp);
            file_recipe r = read_file_recipe(f.path.c_str());
            EXPECT_STREQ(r.kind, format == file_format::png ? "PNG" : "SVG");
            EXPECT_TRUE(r.found);
            EXPECT_EQ(r.recipe, recipe);
        }
    }
}

TEST(recipe_reader, a_file_that_cannot_be_read_says_why)
{
    temp_dir dir;
    ASSERT_EQ(mkfifo((dir.path / "fifo").c_str(), 0600), 0);
    struct {
        const char* label;
        std::string path;
        int error;
    } const cases[] = {
        {"no such file", (dir.path / "missing.png").string(), ENOENT},
        {"a directory", dir.path.string(), EISDIR},
        {"a FIFO, which cannot be walked", (dir.path / "fifo").string(), ESPIPE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        file_recipe r = read_file_recipe(c.path.c_str());
        EXPECT_EQ(r.error, c.error);
        EXPECT_FALSE(r.found);
    }
}

// Frame k lasts round(100 (k + 1) / rate) - round(100 k / rate)
// hundredths: any number of frames lasts its time to the nearest
// hundredth, and a whole second exactly.
TEST(video_notes, a_gifs_delays_add_up_to_its_time)
{
    for (int rate : {1, 7, 24, 25, 30, 33, 48, 50}) {
        SCOPED_TRACE("at " + std::to_string(rate) + " fps");
        long long total = 0;
        for (long long k = 0; k < 10LL * rate; ++k) {
            int delay = gif_frame_delay(k, rate);
            EXPECT_GE(delay, 100 / rate) << "frame " << k;
            EXPECT_LE(delay, 100 / rate + 1) << "frame " << k;
            total += delay;
            if ((k + 1) % rate == 0) {
                EXPECT_EQ(total, 100 * (k + 1) / rate) << "after frame " << k;
            }
        }
    }
}

// Opens path for writing alone, as the recording's file is open.
struct write_only {
    int fd;
    explicit write_only(const std::string& path) : fd(open(path.c_str(), O_WRONLY | O_CLOEXEC)) {}
    ~write_only() { close(fd); }
};

TEST(video_notes, a_finished_gif_keeps_its_time_and_carries_its_recipe)
{
    const std::string recipe(600, 'r');  // three sub-blocks
    temp_file f(gif(6, 3));
    {
        write_only w(f.path);
        ASSERT_EQ(finish_gif(w.fd, 30, recipe), 0);
    }
    std::string g = read_file(f.path);
    EXPECT_EQ(gif_delays(g), (std::vector<int>{3, 4, 3, 3, 4, 3}));
    EXPECT_EQ(g.back(), '\x3B') << "the trailer stays last";
    file_recipe r = read_file_recipe(f.path.c_str());
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.recipe, recipe);

    // What is no GIF is refused, and left as it was.
    for (std::string not_a_gif : {std::string("GIF89a"), gif(2, 3).substr(0, 40), std::string(signature + ihdr + iend)}) {
        temp_file other(not_a_gif);
        write_only w(other.path);
        EXPECT_EQ(finish_gif(w.fd, 30, recipe), EINVAL);
        EXPECT_EQ(read_file(other.path), not_a_gif);
    }
}

TEST(video_notes, a_finished_apng_carries_its_recipe_before_its_end)
{
    const std::string frames = signature + ihdr + chunk("acTL", be32(1) + be32(0)) + chunk("IDAT", "x");
    struct {
        const char* label;
        std::string recipe;
        const char* type;  // the chunk it is given
    } const cases[] = {
        {"ASCII, in tEXt", "the clock from 0 s; made again by: gyrel --record=again.apng", "tEXt"},
        {"UTF-8, in iTXt", "the bytes of \"d\xC3\xA4ta\"", "iTXt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        temp_file f(frames + iend);
        {
            write_only w(f.path);
            ASSERT_EQ(finish_apng(w.fd, c.recipe), 0);
        }
        std::string png = read_file(f.path);
        EXPECT_EQ(png.substr(0, frames.size()), frames) << "what ffmpeg wrote stays in place";
        EXPECT_EQ(png.substr(frames.size() + 4, 4), c.type);
        EXPECT_EQ(png.substr(png.size() - iend.size()), iend);
        file_recipe r = read_file_recipe(f.path.c_str());
        EXPECT_STREQ(r.kind, "APNG");
        EXPECT_EQ(r.recipe, c.recipe);
    }
    temp_file cut(frames);
    write_only w(cut.path);
    EXPECT_EQ(finish_apng(w.fd, "x"), EINVAL) << "a file without its IEND";
    EXPECT_EQ(read_file(cut.path), frames);
}

}  // namespace
