// SPDX-License-Identifier: MIT
#include "data_dir.h"

#include "fail.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

int enter_data_directory()
{
#ifndef GYREL_DATA_DIR_FROM_PROGRAM
    // The working directory stays the one the program started in.
    return AT_FDCWD;
#else
    int start_dir = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    // The executable's own path, whatever link or relative path started it.
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        fail("gyrel: cannot find the program's own directory: %s\n", error.message().c_str());
    std::filesystem::path dir = (program.parent_path() / GYREL_DATA_DIR_FROM_PROGRAM).lexically_normal();
    if (chdir(dir.c_str()) != 0)
        fail("gyrel: cannot use the data directory %s: %s\n", quoted_name(dir.string()).c_str(), std::strerror(errno));
    return start_dir;
#endif
}
