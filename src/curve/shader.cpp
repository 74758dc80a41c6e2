// SPDX-License-Identifier: MIT
#include "shader.h"

#include "fail.h"
#include "opener.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Info logs are read into a buffer of this many bytes, zero included.
constexpr GLsizei info_log_size = 1024;

}  // namespace

GLuint create_shader(const char* file, GLenum type)
{
    std::FILE* fp = open_for_reading(file, "rb");
    if (!fp)
        fail(message::shader_file_unopened);

    std::fseek(fp, 0, SEEK_END);
    long fsize = std::ftell(fp);
    std::fseek(fp, 0, SEEK_SET);
    // A stream without a position (a pipe) has no size: ftell gives -1, and
    // no buffer can be sized for it.  One extra byte holds the terminating
    // zero the compiler is handed.
    char* source = fsize < 0 ? nullptr : static_cast<char*>(std::malloc(static_cast<std::size_t>(fsize) + 1));
    if (!source) {
        std::fclose(fp);
        fail(message::shader_buffer_unallocated);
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
    print_errors(ID, GL_COMPILE_STATUS);

    std::free(source);
    return ID;
}

GLuint create_program(const GLuint* shaders, unsigned n)
{
    GLuint ID = glCreateProgram();
    for (unsigned i = 0; i < n; ++i)
        glAttachShader(ID, shaders[i]);
    glLinkProgram(ID);
    print_errors(ID, GL_LINK_STATUS);
    for (unsigned i = 0; i < n; ++i)
        glDeleteShader(shaders[i]);
    return ID;
}

void print_errors(GLuint ID, GLenum info)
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
    std::puts(infolog);
    std::exit(1);
}
