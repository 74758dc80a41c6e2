// SPDX-License-Identifier: MIT
#include "recipe_reader.h"

#include "opener.h"

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/stat.h>

namespace {

// The file, read at offsets: every read says whether it had all it asked.
struct source {
    std::FILE* fp = nullptr;
    std::int64_t size = 0;  // bytes
};

bool read_at(const source& s, std::int64_t offset, void* to, std::size_t n)
{
    if (offset < 0 || offset > s.size || std::int64_t(n) > s.size - offset)
        return false;
    return fseeko(s.fp, off_t(offset), SEEK_SET) == 0 && std::fread(to, 1, n, s.fp) == n;
}

// n bytes at offset, or fewer where the file ends first.
std::string bytes_at(const source& s, std::int64_t offset, std::int64_t n)
{
    if (offset < 0 || offset >= s.size || n <= 0)
        return "";
    if (n > s.size - offset)
        n = s.size - offset;
    std::string b(std::size_t(n), '\0');
    return read_at(s, offset, b.data(), b.size()) ? b : "";
}

std::uint32_t big_endian_32(const unsigned char* b)
{
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

std::uint64_t big_endian_64(const unsigned char* b)
{
    return std::uint64_t(big_endian_32(b)) << 32 | big_endian_32(b + 4);
}

// A text chunk's recipe is at most this long: a recipe is one line.
constexpr std::int64_t longest_text = 1 << 20;

// --- PNG and APNG -----------------------------------------------------------

constexpr char png_signature[] = "\x89PNG\r\n\x1a\n";

// zlib's stream, inflated; "" when it is none.
std::string inflated(std::string_view compressed)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return "";
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = uInt(compressed.size());
    char buffer[4096];
    int status = Z_OK;
    while (status == Z_OK && std::int64_t(out.size()) < longest_text) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    return status == Z_STREAM_END ? out : "";
}

// The text of a tEXt, zTXt or iTXt chunk's data whose keyword is
// "Description"; false for another keyword.
bool description_of(const std::string& type, const std::string& data, std::string* text)
{
    constexpr std::string_view keyword = "Description";
    if (data.size() < keyword.size() + 1 || data.compare(0, keyword.size(), keyword) != 0
        || data[keyword.size()] != '\0')
        return false;
    std::string_view rest = std::string_view(data).substr(keyword.size() + 1);
    if (type == "tEXt") {
        // Latin-1, as UTF-8.
        text->clear();
        for (char c : rest) {
            auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80) {
                *text += c;
            } else {
                *text += char(0xC0 | byte >> 6);
                *text += char(0x80 | (byte & 0x3F));
            }
        }
        return true;
    }
    if (type == "zTXt") {
        if (rest.empty() || rest[0] != 0)
            return false;
        *text = inflated(rest.substr(1));
        return true;
    }
    // iTXt: compression flag, method, language tag, translated keyword.
    if (rest.size() < 2)
        return false;
    bool compressed = rest[0] != 0;
    rest.remove_prefix(2);
    for (int skip = 0; skip < 2; ++skip) {
        std::size_t end = rest.find('\0');
        if (end == std::string_view::npos)
            return false;
        rest.remove_prefix(end + 1);
    }
    *text = compressed ? inflated(rest) : std::string(rest);
    return true;
}

void read_png(const source& s, file_recipe* r)
{
    r->kind = "PNG";
    for (std::int64_t at = 8; at + 12 <= s.size;) {
        unsigned char head[8];
        if (!read_at(s, at, head, sizeof head))
            return;
        std::int64_t length = big_endian_32(head);
        std::string type(reinterpret_cast<char*>(head + 4), 4);
        if (type == "acTL")
            r->kind = "APNG";
        if ((type == "tEXt" || type == "zTXt" || type == "iTXt") && length <= longest_text && !r->found) {
            std::string data = bytes_at(s, at + 8, length);
            if (std::int64_t(data.size()) == length && description_of(type, data, &r->recipe))
                r->found = true;
        }
        if (type == "IEND")
            return;
        at += 12 + length;
    }
}

// --- SVG ----------------------------------------------------------------------

// The SVG's description lies before its drawing: the first bytes hold it.
constexpr std::int64_t svg_head_bytes = 1 << 20;

// XML character data with its entities and character references resolved.
std::string unescaped_xml(std::string_view text)
{
    static constexpr struct {
        std::string_view name;
        char c;
    } entities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t semicolon = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
        if (semicolon == std::string_view::npos) {
            out += text[i];
            continue;
        }
        std::string_view name = text.substr(i + 1, semicolon - i - 1);
        bool known = false;
        for (const auto& e : entities)
            if (name == e.name) {
                out += e.c;
                known = true;
            }
        if (!known && name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x';
            unsigned long code = std::strtoul(std::string(name.substr(hex ? 2 : 1)).c_str(), nullptr, hex ? 16 : 10);
            // As UTF-8.
            if (code < 0x80) {
                out += char(code);
            } else if (code < 0x800) {
                out += char(0xC0 | code >> 6), out += char(0x80 | (code & 0x3F));
            } else if (code < 0x10000) {
                out += char(0xE0 | code >> 12), out += char(0x80 | (code >> 6 & 0x3F)), out += char(0x80 | (code & 0x3F));
            } else if (code < 0x110000) {
                out += char(0xF0 | code >> 18), out += char(0x80 | (code >> 12 & 0x3F));
                out += char(0x80 | (code >> 6 & 0x3F)), out += char(0x80 | (code & 0x3F));
            }
            known = true;
        }
        if (!known) {
            out += text[i];
            continue;
        }
        i = semicolon;
    }
    return out;
}

void read_svg(const source& s, file_recipe* r)
{
    r->kind = "SVG";
    std::string head = bytes_at(s, 0, svg_head_bytes);
    std::size_t open = head.find("<desc>"), close = head.find("</desc>");
    if (open == std::string::npos || close == std::string::npos || close < open)
        return;
    r->recipe = unescaped_xml(std::string_view(head).substr(open + 6, close - open - 6));
    r->found = true;
}

// Whether the file's first bytes are an SVG document: an XML declaration
// or the svg element, after white space (and a UTF-8 byte order mark).
bool looks_like_svg(const std::string& head)
{
    std::size_t at = head.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    at = head.find_first_not_of(" \t\r\n", at);
    if (at == std::string::npos)
        return false;
    std::string_view rest = std::string_view(head).substr(at);
    return rest.starts_with("<svg") || (rest.starts_with("<?xml") && head.find("<svg") != std::string::npos);
}

// --- MP4 --------------------------------------------------------------------

// The boxes inside [from, to), looked into along the path of containers
// that leads to the comment: moov, udta, meta (a full box: four bytes of
// version and flags before its children), ilst, then the item "\xA9cmt",
// whose data box holds a type, a locale and the text.
bool find_mp4_comment(const source& s, std::int64_t from, std::int64_t to, int depth, std::string* comment)
{
    static constexpr const char* path[] = {"moov", "udta", "meta", "ilst", "\xA9" "cmt", "data"};
    for (std::int64_t at = from; at + 8 <= to;) {
        unsigned char head[16];
        if (!read_at(s, at, head, 8))
            return false;
        std::int64_t size = big_endian_32(head), header = 8;
        std::string type(reinterpret_cast<char*>(head + 4), 4);
        if (size == 1) {
            if (!read_at(s, at + 8, head + 8, 8))
                return false;
            size = std::int64_t(big_endian_64(head + 8) & 0x7FFFFFFFFFFFFFFF);
            header = 16;
        } else if (size == 0) {
            size = to - at;  // to the end
        }
        if (size < header || size > to - at)
            return false;
        if (type == path[depth]) {
            std::int64_t inside = at + header;
            if (type == "meta")
                inside += 4;
            if (type == "data") {
                if (size - header < 8 || size - header - 8 > longest_text)
                    return false;
                *comment = bytes_at(s, inside + 8, size - header - 8);
                return true;
            }
            if (find_mp4_comment(s, inside, at + size, depth + 1, comment))
                return true;
        }
        at += size;
    }
    return false;
}

void read_mp4(const source& s, file_recipe* r)
{
    r->kind = "MP4";
    r->found = find_mp4_comment(s, 0, s.size, 0, &r->recipe);
}

// --- WebM -------------------------------------------------------------------

// A Matroska element's header: its ID (with its length marker, as
// Matroska's own documents write IDs) and the size of its data;
// unknown_size for a size of all ones, which a live stream writes for the
// segment and its clusters.
constexpr std::int64_t unknown_size = -1;

struct ebml_element {
    std::uint32_t id = 0;
    std::int64_t size = 0;
    std::int64_t data = 0;  // where the data begins
};

bool read_element(const source& s, std::int64_t at, ebml_element* e)
{
    unsigned char b[12];
    std::int64_t n = std::min<std::int64_t>(sizeof b, s.size - at);
    if (n < 2 || !read_at(s, at, b, std::size_t(n)))
        return false;
    int id_length = b[0] >= 0x80 ? 1 : b[0] >= 0x40 ? 2 : b[0] >= 0x20 ? 3 : b[0] >= 0x10 ? 4 : 0;
    if (id_length == 0 || id_length >= n)
        return false;
    e->id = 0;
    for (int i = 0; i < id_length; ++i)
        e->id = e->id << 8 | b[i];
    unsigned char first = b[id_length];
    int size_length = 1;
    while (size_length <= 8 && !(first & (0x80 >> (size_length - 1))))
        ++size_length;
    if (size_length > 8 || id_length + size_length > n)
        return false;
    std::uint64_t size = first & (0xFF >> size_length);
    bool all_ones = size == (0xFFu >> size_length);
    for (int i = 1; i < size_length; ++i) {
        size = size << 8 | b[id_length + i];
        all_ones = all_ones && b[id_length + i] == 0xFF;
    }
    e->data = at + id_length + size_length;
    e->size = all_ones ? unknown_size : std::int64_t(size & 0x7FFFFFFFFFFFFFFF);
    return true;
}

constexpr std::uint32_t ebml_header = 0x1A45DFA3, segment = 0x18538067, tags = 0x1254C367, tag = 0x7373,
                        simple_tag = 0x67C8, tag_name = 0x45A3, tag_string = 0x4487;

// The elements in [from, to): into the segment, its tags, each tag and its
// simple tags, for the simple tag named COMMENT.  An element of unknown
// size other than the segment (a cluster) ends the walk: the tags of the
// comment come before the frames.  A file that nests them deeper than a
// Matroska file does is no WebM gyrel made: the walk stops there.
bool find_webm_comment(const source& s, std::int64_t from, std::int64_t to, std::string* comment, int depth = 0)
{
    constexpr int deepest = 8;  // segment, tags, tag, simple tag, and room to spare
    if (depth > deepest)
        return false;
    std::string name, value;
    bool has_value = false;
    for (std::int64_t at = from; at < to;) {
        ebml_element e;
        if (!read_element(s, at, &e))
            return false;
        std::int64_t end = e.size == unknown_size ? to : e.data + e.size;
        if (end > to)
            return false;
        if (e.size == unknown_size && e.id != segment)
            return false;
        if (e.id == segment || e.id == tags || e.id == tag || e.id == simple_tag) {
            if (find_webm_comment(s, e.data, end, comment, depth + 1))
                return true;
        } else if ((e.id == tag_name || e.id == tag_string) && e.size <= longest_text) {
            (e.id == tag_name ? name : value) = bytes_at(s, e.data, e.size);
            has_value = has_value || e.id == tag_string;
        }
        at = end;
    }
    if (name == "COMMENT" && has_value) {
        *comment = value;
        return true;
    }
    return false;
}

void read_webm(const source& s, file_recipe* r)
{
    r->kind = "WebM";
    ebml_element header;
    if (!read_element(s, 0, &header) || header.size == unknown_size)
        return;
    r->found = find_webm_comment(s, header.data + header.size, s.size, &r->recipe);
}

// --- GIF --------------------------------------------------------------------

// The blocks of a GIF after its screen descriptor, each skipped by its
// sub-blocks' lengths, to the first comment extension.
void read_gif(const source& s, file_recipe* r)
{
    r->kind = "GIF";
    unsigned char screen[7];
    if (!read_at(s, 6, screen, sizeof screen))
        return;
    auto colour_table = [](unsigned char flags) { return flags & 0x80 ? 3 * (2 << (flags & 7)) : 0; };
    std::int64_t at = 13 + colour_table(screen[4]);
    // The sub-blocks from at, each a length byte and its bytes, to the
    // empty one; their bytes when kept.
    auto sub_blocks = [&](bool keep, std::string* kept) {
        if (fseeko(s.fp, off_t(at), SEEK_SET) != 0)
            return false;
        for (;;) {
            int n = std::fgetc(s.fp);
            if (n == EOF)
                return false;
            ++at;
            if (n == 0)
                return true;
            if (keep && std::int64_t(kept->size()) < longest_text) {
                char block[255];
                if (std::fread(block, 1, std::size_t(n), s.fp) != std::size_t(n))
                    return false;
                kept->append(block, std::size_t(n));
            } else if (fseeko(s.fp, n, SEEK_CUR) != 0) {
                return false;
            }
            at += n;
        }
    };
    while (at < s.size) {
        unsigned char block[10];
        if (!read_at(s, at, block, 1))
            return;
        if (block[0] == 0x3B)  // the trailer
            return;
        if (block[0] == 0x21) {
            if (!read_at(s, at + 1, block + 1, 1))
                return;
            at += 2;
            bool comment = block[1] == 0xFE;
            if (!sub_blocks(comment, &r->recipe))
                return;
            if (comment) {
                r->found = true;
                return;
            }
        } else if (block[0] == 0x2C) {
            if (!read_at(s, at, block, sizeof block))
                return;
            // The image descriptor, its colour table, the code size.
            at += 10 + colour_table(block[9]) + 1;
            std::string none;
            if (!sub_blocks(false, &none))
                return;
        } else {
            return;
        }
    }
}

}  // namespace

file_recipe read_file_recipe(const char* path)
{
    file_recipe r;
    file_kind kind = file_kind::file;
    std::FILE* fp = open_for_reading(path, "rb", &kind);
    if (!fp) {
        r.error = errno;
        return r;
    }
    struct stat st{};
    if (kind == file_kind::stream || fstat(fileno(fp), &st) != 0) {
        r.error = kind == file_kind::stream ? ESPIPE : errno;
        std::fclose(fp);
        return r;
    }
    source s{fp, std::int64_t(st.st_size)};
    std::string head = bytes_at(s, 0, 4096);
    if (head.starts_with(std::string_view(png_signature, 8)))
        read_png(s, &r);
    else if (head.starts_with("GIF87a") || head.starts_with("GIF89a"))
        read_gif(s, &r);
    else if (head.size() >= 8 && head.compare(4, 4, "ftyp") == 0)
        read_mp4(s, &r);
    else if (head.starts_with("\x1A\x45\xDF\xA3"))
        read_webm(s, &r);
    else if (looks_like_svg(head))
        read_svg(s, &r);
    if (std::ferror(fp) && r.error == 0)
        r.error = EIO;
    std::fclose(fp);
    return r;
}
