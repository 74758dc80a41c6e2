// SPDX-License-Identifier: MIT
// What a running program holds and leaves, read from /proc: the ffmpeg it
// started, whether a process has ended, and the descriptors it has open.
//
// Needs nothing but the C library and std::filesystem.
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <unistd.h>

// A process's /proc/PID/stat line: "PID (COMM) STATE PPID ..."; empty once
// it has gone (the read then fails, which a stream would throw for).
inline std::string process_stat(const std::string& pid)
{
    int fd = open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    std::string line(512, '\0');
    ssize_t n = fd >= 0 ? read(fd, line.data(), line.size()) : -1;
    if (fd >= 0)
        close(fd);
    line.resize(n > 0 ? std::size_t(n) : 0);
    return line;
}

// The CPU seconds process pid has used, every thread (utime + stime, the
// 14th and 15th fields of its stat line, after the name in brackets, which
// holds no ')'); 0 once it has gone.
inline double cpu_seconds_of(pid_t pid)
{
    std::string stat = process_stat(std::to_string(pid));
    std::size_t close_paren = stat.rfind(')');
    unsigned long utime = 0, stime = 0;
    if (close_paren != std::string::npos)
        std::sscanf(stat.c_str() + close_paren + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                    &stime);
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The child of parent whose command is name (ffmpeg), by its process id; 0
// while it has none.
inline pid_t child_named(pid_t parent, const std::string& name)
{
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::string pid = e.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat = process_stat(pid);
        std::size_t open_paren = stat.find('('), close_paren = stat.rfind(')');
        if (open_paren == std::string::npos || close_paren == std::string::npos
            || stat.substr(open_paren + 1, close_paren - open_paren - 1) != name)
            continue;
        if (std::stol(stat.substr(close_paren + 4)) == parent)
            return pid_t(std::stol(stat));
    }
    return 0;
}

// The ffmpeg the program started; 0 while it has none.
inline pid_t ffmpeg_child(pid_t parent)
{
    return child_named(parent, "ffmpeg");
}

// Ended: no such process, or one that waits to be reaped.
inline bool process_gone(pid_t pid)
{
    std::string stat = process_stat(std::to_string(pid));
    std::size_t close_paren = stat.rfind(')');
    return close_paren == std::string::npos || stat.substr(close_paren + 2, 1) == "Z";
}

// The descriptors the process has open, by number, each with what it
// names (a path, "socket:[N]", "anon_inode:...").
inline std::map<int, std::string> open_descriptors(pid_t pid)
{
    std::map<int, std::string> fds;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code unreadable;
        fds[std::stoi(e.path().filename().string())] = std::filesystem::read_symlink(e.path(), unreadable).string();
    }
    return fds;
}
