// SPDX-License-Identifier: MIT
#include "shader.h"

#include "fail.h"
#include "opener.h"
#include "signals.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Info logs are read into a buffer of this many bytes, zero included.
constexpr GLsizei info_log_size = 1024;

// The file each shader not yet deleted was compiled from, as it was
// opened: a failed link names them.
std::vector<std::pair<GLuint, std::string>> shader_files;

std::string file_of(GLuint shader)
{
    for (const auto& [id, file] : shader_files)
        if (id == shader)
            return file;
    return "";
}

// The first line of a log that tells an error, or else its first line that
// is not empty; "" for an empty log.
std::string first_error(const std::string& log)
{
    std::string first;
    for (std::size_t start = 0; start < log.size();) {
        std::size_t end = std::min(log.find('\n', start), log.size());
        std::string line = log.substr(start, end - start);
        start = end + 1;
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower.find("error") != std::string::npos)
            return line;
        if (first.empty() && line.find_first_not_of(" \t\r") != std::string::npos)
            first = line;
    }
    return first;
}

// Reads the digits at text[*at] as a number; false when there are none.
bool read_number(const std::string& text, std::size_t* at, long* number)
{
    std::size_t from = *at;
    while (*at < text.size() && std::isdigit(static_cast<unsigned char>(text[*at])))
        ++*at;
    if (*at == from || *at - from > 9)
        return false;
    *number = std::strtol(text.substr(from, *at - from).c_str(), nullptr, 10);
    return true;
}

// The source line an error names, in the forms drivers write it before
// their message: "0:12(5): error: ..." (Mesa), "0(12) : error C0000: ..."
// (NVIDIA), "ERROR: 0:12: ..." (AMD and others); the string number comes
// first, and a program has one.  *message gets what follows the location.
// 0 when the line names none.
long source_line(const std::string& line, std::string* message)
{
    std::size_t at = line.rfind("ERROR: ", 0) == 0 ? 7 : 0;
    long string_number = 0, number = 0;
    if (!read_number(line, &at, &string_number))
        return 0;
    std::string rest;
    if (at < line.size() && line[at] == ':') {
        ++at;
        if (!read_number(line, &at, &number))
            return 0;
        if (at < line.size() && line[at] == '(') {
            long column = 0;
            ++at;
            if (!read_number(line, &at, &column) || at >= line.size() || line[at] != ')')
                return 0;
            ++at;
        }
    } else if (at < line.size() && line[at] == '(') {
        ++at;
        if (!read_number(line, &at, &number) || at >= line.size() || line[at] != ')')
            return 0;
        ++at;
        while (at < line.size() && line[at] == ' ')
            ++at;
    } else {
        return 0;
    }
    if (at >= line.size() || line[at] != ':')
        return 0;
    ++at;
    while (at < line.size() && line[at] == ' ')
        ++at;
    *message = line.substr(at);
    return number;
}

// The line on standard error that goes with a failed build's log: the file
// and the line of the first error, as compilers name them, or for a link
// the files linked.
[[noreturn]] void build_failed(const std::string& files, GLenum info, const std::string& log)
{
    std::string error = first_error(log);
    if (error.empty())
        error = "the driver gave no log";
    std::string message;
    long line = info == GL_COMPILE_STATUS ? source_line(error, &message) : 0;
    if (line > 0)
        fail(message::shader_failed_at, escaped(files).c_str(), int(line), escaped(message).c_str());
    if (info == GL_LINK_STATUS)
        fail(message::shader_link_failed, escaped(files).c_str(), escaped(error).c_str());
    fail(message::shader_failed, escaped(files).c_str(), escaped(error).c_str());
}

// print_errors, with what a failure names on standard error: the file a
// shader was compiled from, or the files of a program's shaders.
void check_build(GLuint ID, GLenum info, const std::string& files)
{
    GLint success = 0;
    GLchar infolog[info_log_size] = {};
    if (info == GL_COMPILE_STATUS) {
        glGetShaderiv(ID, GL_COMPILE_STATUS, &success);
        if (success)
            return;
        glGetShaderInfoLog(ID, info_log_size, nullptr, infolog);
    } else if (info == GL_LINK_STATUS) {
        glGetProgramiv(ID, GL_LINK_STATUS, &success);
        if (success)
            return;
        glGetProgramInfoLog(ID, info_log_size, nullptr, infolog);
    } else {
        return;
    }
    // The driver's log, and nothing else, on standard output, as callers
    // have always read it.
    std::puts(infolog);
    std::fflush(stdout);
    if (files.empty()) {
        run_ending_cleanups();
        std::exit(1);
    }
    build_failed(files, info, infolog);
}

// A historic text, kept as it always was for those who read it, then the
// program's own line naming the file and why.
[[noreturn]] void unreadable(const char* historic, const char* file, int error)
{
    std::fputs(historic, stderr);
    fail(message::shader_failed, escaped(file).c_str(), std::strerror(error));
}

}  // namespace

GLuint create_shader(const char* file, GLenum type)
{
    std::FILE* fp = open_for_reading(file, "rb");
    if (!fp)
        unreadable(message::shader_file_unopened, file, errno);

    std::fseek(fp, 0, SEEK_END);
    long fsize = std::ftell(fp);
    int size_error = errno;
    std::fseek(fp, 0, SEEK_SET);
    // A stream without a position (a pipe) has no size: ftell gives -1, and
    // no buffer can be sized for it.  One extra byte holds the terminating
    // zero the compiler is handed.
    char* source = fsize < 0 ? nullptr : static_cast<char*>(std::malloc(static_cast<std::size_t>(fsize) + 1));
    if (!source) {
        int error = fsize < 0 ? size_error : errno;
        std::fclose(fp);
        unreadable(message::shader_buffer_unallocated, file, error);
    }
    // The read may deliver fewer bytes than the size (a file that shrank, a
    // device); only the bytes read are compiled.
    std::size_t n_read = std::fread(source, 1, static_cast<std::size_t>(fsize), fp);
    source[n_read] = '\0';
    std::fclose(fp);

    GLuint ID = glCreateShader(type);
    const GLchar* text = source;
    glShaderSource(ID, 1, &text, nullptr);
    glCompileShader(ID);
    check_build(ID, GL_COMPILE_STATUS, file);

    std::free(source);
    shader_files.emplace_back(ID, file);
    return ID;
}

GLuint create_program(const GLuint* shaders, unsigned n)
{
    GLuint ID = glCreateProgram();
    std::string files;
    for (unsigned i = 0; i < n; ++i) {
        glAttachShader(ID, shaders[i]);
        std::string file = file_of(shaders[i]);
        if (!file.empty())
            files += (files.empty() ? "" : i + 1 < n ? ", " : " and ") + file;
    }
    glLinkProgram(ID);
    check_build(ID, GL_LINK_STATUS, files);
    for (unsigned i = 0; i < n; ++i) {
        glDeleteShader(shaders[i]);
        std::erase_if(shader_files, [&](const auto& entry) { return entry.first == shaders[i]; });
    }
    return ID;
}

void print_errors(GLuint ID, GLenum info)
{
    check_build(ID, info, "");
}
