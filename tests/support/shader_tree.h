// SPDX-License-Identifier: MIT
// Shader trees for end-to-end runs, and the info logs the driver gives for
// broken sources, read in this test program's own context.
//
// Needs child_process (the project root, whose shaders/ the trees start
// from) and the window module's context (gl_context.h, linked as
// gl_context).
#pragma once

#include "gl_context.h"
#include "temp_files.h"
#include "child_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

inline std::string project_shader(const char* name) { return read_file(fs::path(source_dir()) / "shaders" / name); }

// What a shader tree holds at a name in shaders/.
enum class entry_kind { file, directory, left_out };

struct tree_entry {
    entry_kind kind;
    std::string content;  // a file's bytes
};

inline tree_entry file_with(std::string content) { return {entry_kind::file, std::move(content)}; }
inline const tree_entry a_directory{entry_kind::directory, ""};
inline const tree_entry left_out{entry_kind::left_out, ""};

// Whether a shader tree has a shaders/ directory at all.
enum class shaders_dir { made, not_made };

// A working directory whose shaders/ holds what entries name, and the
// project's own file for every stage they do not name.
struct shader_tree {
    temp_dir dir;

    explicit shader_tree(const std::map<std::string, tree_entry>& entries, shaders_dir shaders = shaders_dir::made)
    {
        if (shaders == shaders_dir::not_made)
            return;
        fs::create_directory(dir.path / "shaders");
        std::map<std::string, tree_entry> all = entries;
        for (const char* name : {"vertex.glsl", "fragment.glsl", "gyrel.glsl", "pen_vertex.glsl", "pen_fragment.glsl"})
            all.try_emplace(name, file_with(project_shader(name)));
        for (const auto& [name, entry] : all) {
            fs::path at = fs::path("shaders") / name;
            if (entry.kind == entry_kind::file)
                dir.file(at, entry.content);
            else if (entry.kind == entry_kind::directory)
                fs::create_directory(dir.path / at);
        }
    }

    // A run in cwd (inside the tree) that a permission must refuse.  Root
    // passes every permission check, and CI runs as root: there the program
    // runs as the unprivileged user nobody (uid 65534) instead.  nobody may
    // not reach the build tree (a clone under /root or another private
    // directory), so it runs a copy of the program placed in the tree,
    // which is opened to every user for it.
    launch unprivileged_launch(const fs::path& cwd) const
    {
        fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                      | fs::perms::others_read | fs::perms::others_exec);
        launch l{.cwd = cwd.string()};
        if (geteuid() == 0) {
            l.uid = 65534;
            l.binary = (dir.path / "gyrel").string();
            fs::copy_file(gyrel_binary(), l.binary, fs::copy_options::overwrite_existing);
        }
        return l;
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
