// SPDX-License-Identifier: MIT
#include "fail.h"

#include "signals.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::string vformatted(const char* format, std::va_list args)
{
    std::va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? std::size_t(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

}  // namespace

// Declares text, the message that the variadic function's format and
// arguments make: the one place va_start and va_end stand.
#define FORMAT_ARGUMENTS(format, text)         \
    std::string text;                          \
    {                                          \
        std::va_list args;                     \
        va_start(args, format);                \
        text = vformatted(format, args);       \
        va_end(args);                          \
    }

std::string formatted(const char* format, ...)
{
    FORMAT_ARGUMENTS(format, text);
    return text;
}

void warn(const char* format, ...)
{
    FORMAT_ARGUMENTS(format, text);
    std::fputs(text.c_str(), stderr);
}

namespace {

// Static initialisation runs on the thread that runs main.
const std::thread::id main_thread = std::this_thread::get_id();

}  // namespace

void out_of_memory()
{
    if (std::this_thread::get_id() == main_thread)
        fail(message::out_of_memory);
    throw std::bad_alloc();
}

void fail(const char* format, ...)
{
    FORMAT_ARGUMENTS(format, text);
    std::fputs(text.c_str(), stderr);
    // Nothing left behind: a recording's ffmpeg ended, a named temporary
    // removed, whichever failure ends the run (a display lost among them).
    run_ending_cleanups();
    std::exit(1);
}

std::size_t utf8_length(const std::string& s, std::size_t i, unsigned* code_point)
{
    auto byte = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    unsigned b0 = byte(i);
    std::size_t n = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (n == 0)
        return 0;
    unsigned cp = n == 1 ? b0 : b0 & (0x7Fu >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) >> 6) != 0x2)
            return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr unsigned smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < smallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    if (code_point)
        *code_point = cp;
    return n;
}

namespace {

bool is_control(unsigned cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

bool needs_escapes(const std::string& name)
{
    for (std::size_t i = 0; i < name.size();) {
        unsigned cp = 0;
        std::size_t n = utf8_length(name, i, &cp);
        if (n == 0 || is_control(cp))
            return true;
        i += n;
    }
    return false;
}

// text with C's escapes where it needs them; quote, when not 0, is
// escaped as well.
std::string with_escapes(const std::string& name, char quote)
{
    std::string out;
    if (!needs_escapes(name))
        return name;
    for (std::size_t i = 0; i < name.size();) {
        unsigned cp = 0;
        std::size_t n = utf8_length(name, i, &cp);
        if (n > 1 && !is_control(cp)) {
            out.append(name, i, n);
            i += n;
            continue;
        }
        // One byte: ASCII, a control byte, or a byte that is no UTF-8.
        unsigned char c = static_cast<unsigned char>(name[i]);
        static constexpr char named[] = "\a\b\t\n\v\f\r";
        static constexpr char letter[] = "abtnvfr";
        const char* at = c != 0 ? std::strchr(named, c) : nullptr;
        if (at) {
            out += '\\';
            out += letter[at - named];
        } else if (c == '\\' || (quote != 0 && c == static_cast<unsigned char>(quote))) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            // C1 controls are two bytes in UTF-8: each is written in octal.
            for (std::size_t k = 0; k < (n > 1 ? n : 1); ++k) {
                char octal[5];
                std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(name[i + k]));
                out += octal;
            }
            i += n > 1 ? n : 1;
            continue;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

}  // namespace

std::string quoted_name(const std::string& name, char quote)
{
    return quote + with_escapes(name, quote) + quote;
}

std::string escaped(const std::string& text)
{
    return with_escapes(text, 0);
}

void keep_standard_streams()
{
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        int null_fd = open("/dev/null", O_RDONLY);
        if (null_fd >= 0 && null_fd != fd) {
            dup2(null_fd, fd);
            close(null_fd);
        }
    }
}

namespace {

// The reason the first write to standard output failed; 0 while none has.
// Lines are written from the picture writer's thread too (picture_writer.h).
std::atomic<int> first_output_error{0};

void keep_output_error(int error)
{
    int none = 0;
    first_output_error.compare_exchange_strong(none, error);
}

}  // namespace

void put_output(const char* text)
{
    if (std::fputs(text, stdout) == EOF)
        keep_output_error(errno);
}

void flush_output()
{
    if (std::fflush(stdout) != 0)
        keep_output_error(errno);
}

void finish_output()
{
    flush_output();
    if (std::ferror(stdout)) {
        if (int error = first_output_error.load(); error != 0)
            fail(message::write_error, std::strerror(error));
        fail(message::write_error_unknown);
    }
}
