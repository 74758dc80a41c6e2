// SPDX-License-Identifier: MIT
#include "data_dir.h"

#include "fail.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <link.h>
#include <system_error>
#include <unistd.h>

namespace {

// The data directory with a closing slash; empty for the working directory.
std::string data_dir;

#ifdef GYREL_DATA_DIR_FROM_PROGRAM
// The path the program was loaded from.  Started through the dynamic
// loader (ld.so bin/gyrel), /proc/self/exe names the loader, and the
// loader names the program as the first object it mapped.
std::filesystem::path program_path(std::error_code* error)
{
    std::string first;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            *static_cast<std::string*>(out) = info->dlpi_name ? info->dlpi_name : "";
            return 1;
        },
        &first);
    if (!first.empty())
        return std::filesystem::canonical(first, *error);
    return std::filesystem::read_symlink("/proc/self/exe", *error);
}
#endif

}  // namespace

void find_data_directory()
{
#ifdef GYREL_DATA_DIR_FROM_PROGRAM
    std::error_code error;
    std::filesystem::path program = program_path(&error);
    if (error)
        fail("gyrel: cannot find the program's own directory: %s\n", error.message().c_str());
    std::filesystem::path dir = (program.parent_path() / GYREL_DATA_DIR_FROM_PROGRAM).lexically_normal();
    if (access(dir.c_str(), X_OK) != 0)
        fail("gyrel: cannot use the data directory %s: %s\n", quoted_name(dir.string()).c_str(), std::strerror(errno));
    data_dir = dir.string();
    if (data_dir.back() != '/')
        data_dir += '/';
#endif
}

std::string data_path(const char* relative)
{
    return data_dir + relative;
}
