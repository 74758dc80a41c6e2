// Shader trees for end-to-end runs, and the info logs the driver gives for
// broken sources, read in this test program's own context.
#pragma once

#include "gl_context.h"
#include "temp_files.h"
#include "x11_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string project_shader(const char* name) { return read_file(fs::path(source_dir()) / "shaders" / name); }

// A working directory holding shaders/ with the given files; a file mapped
// to nullopt is left out, and no shaders/ at all when with_dir is false.
struct shader_tree {
    temp_dir dir;
    const fs::path& root = dir.path;

    explicit shader_tree(const std::map<std::string, std::optional<std::string>>& files, bool with_dir = true)
    {
        if (!with_dir)
            return;
        fs::create_directory(root / "shaders");
        for (const char* name : {"vertex.glsl", "fragment.glsl", "gyrel.glsl"}) {
            auto it = files.find(name);
            std::optional<std::string> content = it == files.end() ? project_shader(name) : it->second;
            if (content)
                std::ofstream(root / "shaders" / name, std::ios::binary) << *content;
        }
    }
};

inline GLuint compiled(GLenum type, const std::string& source)
{
    shared_window();
    GLuint id = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(id, 1, &text, nullptr);
    glCompileShader(id);
    return id;
}

// A shader's or program's whole info log, whatever its length.
template <class Getiv, class Getlog>
std::string whole_log(GLuint id, Getiv getiv, Getlog getlog)
{
    GLint length = 0;
    getiv(id, GL_INFO_LOG_LENGTH, &length);
    std::string log(std::size_t(std::max(length, 1)), '\0');
    getlog(id, length, nullptr, log.data());
    return log.c_str();
}

// The log the driver gives for a failed compilation, read whole.
inline std::string compile_log(GLenum type, const std::string& source)
{
    GLuint id = compiled(type, source);
    GLint ok = 1;
    glGetShaderiv(id, GL_COMPILE_STATUS, &ok);
    EXPECT_EQ(ok, 0) << "the broken source compiled";
    std::string log = whole_log(id, glGetShaderiv, glGetShaderInfoLog);
    glDeleteShader(id);
    return log;
}

// The log of a failed link of the two stages, read whole.
inline std::string link_log(const std::string& vertex, const std::string& fragment)
{
    shared_window();
    GLuint program = glCreateProgram();
    glAttachShader(program, compiled(GL_VERTEX_SHADER, vertex));
    glAttachShader(program, compiled(GL_FRAGMENT_SHADER, fragment));
    glLinkProgram(program);
    GLint ok = 1;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    EXPECT_EQ(ok, 0) << "the broken pair linked";
    return whole_log(program, glGetProgramiv, glGetProgramInfoLog);
}
