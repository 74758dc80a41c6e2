// SPDX-License-Identifier: MIT
#include "image_sequence.h"

#include "fail.h"
#include "file_place.h"
#include "picture.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

// A doubled %% counts too, so a name with no real conversion is sent on to the parser, which
// refuses it.
bool names_a_sequence(const std::string& name)
{
    return name.find('%') != std::string::npos;
}

// Splits the name around its single conversion: "a%%_%04d.png" gives before "a%_", width 4 and
// after ".png". *pattern is written only on success.
pattern_refusal parse_name_pattern(const std::string& name, name_pattern* pattern)
{
    constexpr int widest = 18;  // digits: any frame index fits in fewer
    name_pattern p;
    bool converted = false;
    std::size_t number_at = 0;  // where the conversion stood in name
    for (std::size_t i = 0; i < name.size(); ++i) {
        std::string& text = converted ? p.after : p.before;
        if (name[i] != '%') {
            text += name[i];
            continue;
        }
        if (i + 1 < name.size() && name[i + 1] == '%') {
            text += '%';
            ++i;
            continue;
        }
        // %d, or %0 and one or two digits (a value from 1 up) and d.
        std::size_t j = i + 1;
        int width = 0;
        // Without the 0 no width is read, so %5d is refused at the test for d. A third digit stops
        // there as well.
        if (j < name.size() && name[j] == '0') {
            ++j;
            std::size_t digits = 0;
            while (j < name.size() && name[j] >= '0' && name[j] <= '9' && digits < 2) {
                width = width * 10 + (name[j] - '0');
                ++j;
                ++digits;
            }
            // Refuses %0d and %019d; a plain %d never comes here and keeps width 0, which means no
            // padding.
            if (width < 1 || width > widest)
                return pattern_refusal::not_one_conversion;
        }
        if (converted || j >= name.size() || name[j] != 'd')
            return pattern_refusal::not_one_conversion;
        converted = true;
        number_at = i;
        p.width = width;
        // Leaves i on the d, which the loop's own step then passes.
        i = j;
    }
    if (!converted)
        return pattern_refusal::not_one_conversion;
    // A slash after the number would give each frame a directory of its own, while only the first
    // frame's directory is checked ahead.
    if (name.find('/', number_at) != std::string::npos)
        return pattern_refusal::number_in_directory;
    *pattern = p;
    return pattern_refusal::none;
}

// Frame 7 gives "0007" at width 4 and "7" at width 0. The texts around the number are joined on,
// not used as a format, so a % in them stays literal.
std::string sequence_name(const name_pattern& pattern, long long k)
{
    char number[32];
    std::snprintf(number, sizeof number, "%0*lld", pattern.width, k);
    return pattern.before + number + pattern.after;
}

namespace {

// The target of frame k's file, checked: 0 or errno.  Its directory is
// the caller's to close, once this returns 0.
int frame_target(const image_sequence* s, long long k, file_target* t)
{
    std::string file = frame_file_name(s, k);
    int error = prepare_file_target(file.c_str(), t);
    // A failed check may leave the directory open; closing it here lets callers return the error
    // with nothing to clean up.
    if (error != 0 && t->dir_fd >= 0) {
        close(t->dir_fd);
        t->dir_fd = -1;
    }
    return error;
}

}  // namespace

// Refuses a bad name before any frame is drawn. A name without a number is accepted for a single
// frame, since more would overwrite one another. fail does not return, so the cases that call it
// need no break.
image_sequence prepare_image_sequence(const char* name, file_format format, long long first, long long count,
                                      int rate)
{
    image_sequence s;
    s.name = name;
    s.format = format;
    s.first = first;
    s.count = count;
    s.rate = rate;
    s.numbered = names_a_sequence(name);
    if (s.numbered) {
        switch (parse_name_pattern(name, &s.pattern)) {
        case pattern_refusal::none: break;
        case pattern_refusal::not_one_conversion: fail(message::sequence_pattern, quoted_name(name).c_str());
        case pattern_refusal::number_in_directory:
            fail(message::sequence_number_in_directory, quoted_name(name).c_str());
        }
    } else if (count > 1) {
        fail(message::sequence_overwrites, quoted_name(name).c_str(), int(count));
    }
    // The first frame's place says for all of them whether the directory
    // takes files; each is checked again when it is written.
    file_target t;
    if (int error = frame_target(&s, first, &t); error != 0)
        fail("%s", sequence_frame_failure(&s, first, error).c_str());
    close(t.dir_fd);
    return s;
}

std::string frame_file_name(const image_sequence* s, long long k)
{
    return s->numbered ? sequence_name(s->pattern, k) : s->name;
}

// Returns 0 or an errno value, which sequence_frame_failure turns into the line for the user. The
// directory is opened anew for each frame and closed whether or not the picture was saved.
int save_sequence_frame(const image_sequence* s, long long k, const frame_pixels& frame, const graph* g,
                        const picture_notes& notes)
{
    file_target t;
    int error = frame_target(s, k, &t);
    if (error != 0)
        return error;
    error = save_picture(&t, s->format, frame, g, notes);
    close(t.dir_fd);
    return error;
}

std::string sequence_frame_failure(const image_sequence* s, long long k, int error)
{
    // EEXIST gets its own words, as the system's text would not say that something else has taken
    // the file's name.
    return formatted(message::sequence_frame_unsaved, quoted_name(s->name).c_str(), int(k),
                     quoted_name(frame_file_name(s, k)).c_str(),
                     error == EEXIST ? "it is no longer a regular file" : std::strerror(error));
}

void finish_image_sequence(const image_sequence* s)
{
    std::string line = "saved " + quoted_name(s->name) + ": " + std::to_string(s->count)
                     + (s->count == 1 ? " frame" : " frames");
    // The last index is inclusive: first 10 and count 5 print the names of frames 10 to 14.
    if (s->numbered)
        line += ", " + quoted_name(frame_file_name(s, s->first)) + " to "
              + quoted_name(frame_file_name(s, s->first + s->count - 1));
    std::printf("%s, at %d fps\n", line.c_str(), s->rate);
    flush_output();
}
