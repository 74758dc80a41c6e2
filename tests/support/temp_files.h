// SPDX-License-Identifier: MIT
// Temporary files and directories under /tmp, each removed when the object
// that made it goes out of scope, so that a failed assertion leaves nothing
// behind.  Failing to make one is a broken machine, not a test result: the
// test program stops with a message.  And read_file, a file's bytes whole,
// and the files and directories below a directory.
//
// Needs nothing but the C library and std::filesystem.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <unistd.h>

[[noreturn]] inline void temp_files_broken(const std::string& what)
{
    std::fprintf(stderr, "cannot %s: %s\n", what.c_str(), std::strerror(errno));
    std::abort();
}

// Every byte of the file at p; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file below dir (links and other non-directories too), by its path
// relative to it: a link by its own path, not by where it leads.
inline std::set<std::string> files_below(const std::filesystem::path& dir)
{
    std::set<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (!e.is_directory())
            files.insert(e.path().lexically_relative(dir).string());
    return files;
}

// Every directory below dir, by its path relative to it.
inline std::set<std::string> directories_below(const std::filesystem::path& dir)
{
    std::set<std::string> dirs;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_directory())
            dirs.insert(e.path().lexically_relative(dir).string());
    return dirs;
}

// A new file holding exactly content.
struct temp_file {
    std::string path;

    explicit temp_file(std::string_view content = {})
    {
        char tmpl[] = "/tmp/gyrel-test-XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd < 0)
            temp_files_broken("make a temporary file");
        path = tmpl;
        for (std::size_t done = 0; done < content.size();) {
            ssize_t n = write(fd, content.data() + done, content.size() - done);
            if (n <= 0)
                temp_files_broken("write " + path);
            done += std::size_t(n);
        }
        close(fd);
    }
    ~temp_file() { unlink(path.c_str()); }
    temp_file(const temp_file&) = delete;
    temp_file& operator=(const temp_file&) = delete;
};

// A new empty directory, removed with everything in it.
struct temp_dir {
    std::filesystem::path path;

    temp_dir()
    {
        char tmpl[] = "/tmp/gyrel-test-XXXXXX";
        if (!mkdtemp(tmpl))
            temp_files_broken("make a temporary directory");
        path = tmpl;
    }
    // Tests lock directories inside (mode 000, or read-only) to see the
    // program fail; for a user who is not root those cannot be listed or
    // emptied, so each one is given back to its owner before the removal.
    // A failed removal must not throw from a destructor; what is left
    // stays in /tmp.
    ~temp_dir()
    {
        unlock(path);
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    // Gives the owner every permission on dir and on each directory under
    // it, links not followed.
    static void unlock(const std::filesystem::path& dir)
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(dir, ec)))
            return;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            unlock(it->path());
    }

    // Writes the file name (relative to the directory) with exactly content
    // and gives its path.
    std::string file(const std::filesystem::path& name, std::string_view content) const
    {
        std::ofstream out(path / name, std::ios::binary);
        if (!out.write(content.data(), std::streamsize(content.size())) || !out.flush())
            temp_files_broken("write " + (path / name).string());
        return path / name;
    }
};
