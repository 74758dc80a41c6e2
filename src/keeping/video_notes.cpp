// SPDX-License-Identifier: MIT
#include "video_notes.h"

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The file written so far, open for reading and writing: fd is open for
// writing alone, and its file may have no name yet (an O_TMPFILE), so it
// is opened anew through the descriptor's own entry.  -1 with errno set.
int reopened(int fd)
{
    return open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
}

int write_all_at(int fd, const std::string& bytes, off_t at)
{
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, at + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        done += std::size_t(n);
    }
    return 0;
}

// The file's bytes read by a buffer of their own, for a walk from start to
// end.
struct reader {
    int fd;
    off_t size;
    off_t at = 0;
    std::vector<unsigned char> buffer = std::vector<unsigned char>(1 << 16);
    off_t buffer_start = 0;
    std::size_t buffered = 0;

    // The byte at the walk's place, which moves on; -1 at the end or on a
    // failed read.
    int next()
    {
        if (at >= size)
            return -1;
        if (at < buffer_start || at >= buffer_start + off_t(buffered)) {
            ssize_t n = pread(fd, buffer.data(), buffer.size(), at);
            if (n <= 0)
                return -1;
            buffer_start = at;
            buffered = std::size_t(n);
        }
        return buffer[std::size_t(at++ - buffer_start)];
    }
};

// The GIF's blocks from its start, with each graphic control extension's
// delay set, frame by frame; the trailer's place.  -1 for a file that is
// no GIF.
off_t set_gif_delays(int fd, off_t size, int rate)
{
    reader r{fd, size};
    unsigned char header[13];
    for (unsigned char& b : header) {
        int c = r.next();
        if (c < 0)
            return -1;
        b = static_cast<unsigned char>(c);
    }
    if (std::string(reinterpret_cast<char*>(header), 6) != "GIF89a")
        return -1;
    auto colour_table = [](int flags) { return flags & 0x80 ? 3 * (2 << (flags & 7)) : 0; };
    r.at += colour_table(header[10]);
    // Sub-blocks to the empty one; false at the file's end.
    auto skip_sub_blocks = [&r] {
        for (int n; (n = r.next()) != 0;) {
            if (n < 0)
                return false;
            r.at += n;
        }
        return true;
    };
    long long frame = 0;
    for (;;) {
        off_t block = r.at;
        int introducer = r.next();
        if (introducer == 0x3B)
            return block;
        if (introducer == 0x21) {
            int label = r.next();
            if (label == 0xF9) {
                // Its one sub-block: 4 bytes, flags first, then the delay.
                if (r.next() != 4)
                    return -1;
                off_t delay_at = r.at + 1;
                int delay = gif_frame_delay(frame++, rate);
                std::string bytes = {char(delay & 0xFF), char(delay >> 8)};
                if (write_all_at(fd, bytes, delay_at) != 0)
                    return -1;
                r.buffered = 0;  // the bytes changed under the buffer
                r.at += 4;
            }
            if (label < 0 || !skip_sub_blocks())
                return -1;
        } else if (introducer == 0x2C) {
            unsigned char descriptor[9];
            for (unsigned char& b : descriptor) {
                int c = r.next();
                if (c < 0)
                    return -1;
                b = static_cast<unsigned char>(c);
            }
            r.at += colour_table(descriptor[8]);
            if (r.next() < 0 || !skip_sub_blocks())  // the code size, then the image
                return -1;
        } else {
            return -1;
        }
    }
}

std::string big_endian_32(std::uint32_t v)
{
    return {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
}

// A PNG chunk of type and data, with its length and CRC.
std::string png_chunk(const std::string& type, const std::string& data)
{
    std::string body = type + data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    return big_endian_32(std::uint32_t(data.size())) + body + big_endian_32(std::uint32_t(crc));
}

bool is_ascii(const std::string& text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

}  // namespace

int gif_frame_delay(long long k, int rate)
{
    // round(100 k / rate), halves up, in whole numbers.
    auto hundredths = [rate](long long frames) { return (200 * frames + rate) / (2LL * rate); };
    return int(hundredths(k + 1) - hundredths(k));
}

int finish_gif(int fd, int rate, const std::string& recipe)
{
    int rw = reopened(fd);
    if (rw < 0)
        return errno;
    struct stat st{};
    int error = fstat(rw, &st) == 0 ? 0 : errno;
    off_t trailer = error == 0 ? set_gif_delays(rw, st.st_size, rate) : -1;
    if (error == 0 && trailer != st.st_size - 1)
        error = EINVAL;
    if (error == 0) {
        // The comment's sub-blocks, 255 bytes at most each, then the
        // empty one, and the trailer again.
        std::string comment = "\x21\xFE";
        for (std::size_t at = 0; at < recipe.size(); at += 255) {
            std::string part = recipe.substr(at, 255);
            comment += char(part.size());
            comment += part;
        }
        comment += '\0';
        comment += '\x3B';
        error = write_all_at(rw, comment, trailer);
    }
    close(rw);
    return error;
}

int finish_apng(int fd, const std::string& recipe)
{
    int rw = reopened(fd);
    if (rw < 0)
        return errno;
    static const std::string iend = png_chunk("IEND", "");
    struct stat st{};
    int error = fstat(rw, &st) == 0 ? 0 : errno;
    std::string ending(iend.size(), '\0');
    if (error == 0 && (st.st_size < off_t(8 + iend.size())
                       || pread(rw, ending.data(), ending.size(), st.st_size - off_t(iend.size()))
                              != ssize_t(ending.size())
                       || ending != iend))
        error = EINVAL;
    if (error == 0) {
        // tEXt is Latin-1; iTXt, uncompressed, with no language, is UTF-8.
        std::string text = is_ascii(recipe) ? png_chunk("tEXt", std::string("Description") + '\0' + recipe)
                                            : png_chunk("iTXt", std::string("Description") + '\0' + '\0' + '\0'
                                                                    + '\0' + '\0' + recipe);
        error = write_all_at(rw, text + iend, st.st_size - off_t(iend.size()));
    }
    close(rw);
    return error;
}
