// SPDX-License-Identifier: MIT
// The data file put where a number of updates would leave it, in-process:
// a file sought to update u holds the bytes, and then reads on with the
// bytes, that u updates of the real reading through stdio give (its short
// reads, its end and its start over included), for every length's phase,
// from the file's start or from where standard input was left; a count
// far past anything drawn costs no reads; a stream is refused.
#include "data_file.h"

#include "temp_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using triple = std::array<std::int8_t, 3>;

// The state the frames see after an update: the three bytes and where the
// first came from.
struct held {
    triple bytes{0, 0, 0};
    long long from = -1;
    bool operator==(const held&) const = default;
};

std::string describe(const held& h)
{
    return std::to_string(h.bytes[0]) + " " + std::to_string(h.bytes[1]) + " " + std::to_string(h.bytes[2])
         + " (first from offset " + std::to_string(h.from) + ")";
}

// The file opened as the program opens it: by its name, or, to start
// part way in, as standard input ("-") left at offset start.
struct opened {
    data_file f;
    held now;

    opened(const std::string& path, long long start)
    {
        if (start == 0) {
            f = open_data_file(path.c_str());
            return;
        }
        int kept_stdin = dup(STDIN_FILENO);
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(lseek(fd, off_t(start), SEEK_SET), off_t(start));
        EXPECT_EQ(dup2(fd, STDIN_FILENO), STDIN_FILENO);
        f = open_data_file(standard_input_name);
        dup2(kept_stdin, STDIN_FILENO);
        close(kept_stdin);
        close(fd);
    }
    ~opened() { close_data_file(&f); }

    void update()
    {
        read_data_bytes(&f, now.bytes.data());
        now.from = f.held_from;
    }
    int seek(long long updates)
    {
        int error = seek_data_file(&f, updates, now.bytes.data());
        now.from = f.held_from;
        return error;
    }
};

// Sought to update u, the file holds what u real updates leave, and the
// updates after it (two passes and more) read what the real ones read.
TEST(data_file, sought_to_an_update_holds_and_reads_on_as_the_real_reading)
{
    struct {
        const char* label;
        std::string content;
        long long start = 0;
    } const cases[] = {
        {"empty", ""},
        {"one byte", "\x40"},
        {"two bytes", "\x40\x41"},
        {"three", "abc"},
        {"four: one byte short of two reads", "abcd"},
        {"five", "abcde"},
        {"six: the pass ends in a read of nothing", "abcdef"},
        {"seven", "abcdefg"},
        {"nine", "\x01\x02\x03\x04\x05\x06\x07\x08\x09"},
        // standard input left part way in a file
        {"eight, from offset 1", "abcdefgh", 1},
        {"eight, from offset 2", "abcdefgh", 2},
        {"seven, from its last byte", "abcdefg", 6},
        {"five, from its end", "abcde", 5},
    };
    for (const auto& c : cases) {
        temp_file file(c.content);
        const long long pass = static_cast<long long>(c.content.size()) / 3 + 1;
        for (long long u = 0; u <= 3 * pass + 2; ++u) {
            SCOPED_TRACE(std::string(c.label) + ", update " + std::to_string(u));
            opened real(file.path, c.start);
            for (long long i = 0; i < u; ++i)
                real.update();
            opened sought(file.path, c.start);
            ASSERT_EQ(sought.seek(u), 0);
            EXPECT_EQ(sought.now, real.now) << describe(sought.now) << " against " << describe(real.now);
            for (long long more = 1; more <= 2 * pass + 2; ++more) {
                real.update();
                sought.update();
                EXPECT_EQ(sought.now, real.now) << more << " updates on: " << describe(sought.now) << " against "
                                                << describe(real.now);
            }
        }
    }
}

// A count beyond any recording (a trillion updates) is where the pass it
// falls in puts it: the same as the real reading of the count in the same
// phase of a later pass, found without reading the passes before.
TEST(data_file, a_count_beyond_any_recording_costs_no_reads)
{
    const std::string content = "\x11\x22\x33\x44\x55\x66\x77";  // passes of three updates
    temp_file file(content);
    const long long far = 1'000'000'000'000LL;
    const long long pass = 3;
    // Past the first pass, update u holds what update u - pass holds.
    const long long same_phase = 2 * pass + far % pass;
    opened real(file.path, 0);
    for (long long i = 0; i < same_phase; ++i)
        real.update();
    opened sought(file.path, 0);
    ASSERT_EQ(sought.seek(far), 0);
    EXPECT_EQ(sought.now.bytes, real.now.bytes) << describe(sought.now) << " against " << describe(real.now);
    sought.update();
    real.update();
    EXPECT_EQ(sought.now.bytes, real.now.bytes) << describe(sought.now) << " against " << describe(real.now);
}

// A stream's bytes depend on when they come: it cannot be sought, and its
// bytes are left as they were.
TEST(data_file, a_stream_is_not_sought)
{
    temp_dir dir;
    std::string fifo = (dir.path / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        data_file f = open_data_file(path.c_str());
        triple bytes{1, 2, 3};
        EXPECT_EQ(seek_data_file(&f, 5, bytes.data()), ESPIPE);
        EXPECT_EQ(bytes, (triple{1, 2, 3}));
        close_data_file(&f);
    }
}

}  // namespace
