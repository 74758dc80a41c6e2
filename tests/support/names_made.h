// SPDX-License-Identifier: MIT
// The names a run makes in a directory, as inotify sees them made: what a
// writer puts beside a file before it takes its name, however briefly.
//
// Needs GoogleTest (a watch that cannot be had fails the test) and the C
// library.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

// Every name made in the directory dir while run ran (inotify's creations
// and arrivals), in order.
inline std::vector<std::string> names_made_during(const std::filesystem::path& dir, const std::function<void()>& run)
{
    int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(in, 0) << std::strerror(errno);
    EXPECT_GE(inotify_add_watch(in, dir.c_str(), IN_CREATE | IN_MOVED_TO), 0) << std::strerror(errno);
    run();
    std::vector<std::string> names;
    alignas(inotify_event) char buf[1 << 16];
    for (ssize_t n; (n = read(in, buf, sizeof buf)) > 0;)
        for (char* p = buf; p < buf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->len > 0)
                names.emplace_back(e->name);
            p += sizeof(inotify_event) + e->len;
        }
    close(in);
    return names;
}
