#include "shader.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Info logs are read into a buffer of this many bytes, zero included.
constexpr GLsizei info_log_size = 1024;

[[noreturn]] void fail(const char* message)
{
    std::fputs(message, stderr);
    std::exit(1);
}

// fopen accepts a directory, whose reads then fail; it is no source file.
bool is_directory(std::FILE* fp)
{
    struct stat st{};
    return fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

GLuint create_shader(const char* file, GLenum type)
{
    std::FILE* fp = std::fopen(file, "rb");
    if (fp && is_directory(fp)) {
        std::fclose(fp);
        fp = nullptr;
    }
    if (!fp)
        fail("failed to open shader source file\n");

    std::fseek(fp, 0, SEEK_END);
    long fsize = std::ftell(fp);
    std::fseek(fp, 0, SEEK_SET);
    // A failed ftell (-1) becomes a size no allocation can meet, and ends
    // below as an allocation failure.
    std::size_t size = static_cast<std::size_t>(fsize);

    char* source = static_cast<char*>(std::malloc(size));
    if (!source && size != 0) {
        std::fclose(fp);
        fail("shader source buffer alloc failed\n");
    }
    // The read may deliver fewer bytes than the size (a file that shrank, a
    // device); only the bytes read are compiled.
    std::size_t n_read = std::fread(source, 1, size, fp);
    char* grown = static_cast<char*>(std::realloc(source, size + 1));
    if (!grown) {
        std::free(source);
        std::fclose(fp);
        fail("shader source buffer alloc failed\n");
    }
    source = grown;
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
