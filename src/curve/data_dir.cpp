// SPDX-License-Identifier: MIT
#include "data_dir.h"

#include "fail.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <link.h>
#include <system_error>
#include <unistd.h>

namespace {

// The data directory with a closing slash; empty for the working directory.
std::string data_dir;

#ifdef GYREL_DATA_DIR_FROM_PROGRAM
// The interpreter the program names, the dynamic loader, as the program's
// own headers hold it; empty when they name none.
std::string program_interpreter()
{
    std::string interpreter;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_INTERP)
                    *static_cast<std::string*>(out) =
                        reinterpret_cast<const char*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
            return 1;  // the first object is the program
        },
        &interpreter);
    return interpreter;
}

// The path the program was loaded from.  Started through the dynamic
// loader (ld.so bin/gyrel), /proc/self/exe names the loader, which has
// passed the program's path on as its name.
std::filesystem::path program_path(std::error_code* error)
{
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", *error);
    if (*error)
        return exe;
    std::error_code ignored;
    std::string interpreter = program_interpreter();
    if (!interpreter.empty() && std::filesystem::equivalent(exe, interpreter, ignored))
        return std::filesystem::canonical(program_invocation_name, *error);
    return exe;
}
#endif

}  // namespace

void find_data_directory()
{
#ifdef GYREL_DATA_DIR_FROM_PROGRAM
    std::error_code error;
    std::filesystem::path program = program_path(&error);
    if (error)
        fail(message::program_directory_unknown, error.message().c_str());
    std::filesystem::path dir = (program.parent_path() / GYREL_DATA_DIR_FROM_PROGRAM).lexically_normal();
    if (access(dir.c_str(), X_OK) != 0)
        fail(message::data_directory_unusable, quoted_name(dir.string()).c_str(), std::strerror(errno));
    data_dir = dir.string();
    if (data_dir.back() != '/')
        data_dir += '/';
#endif
}

std::string data_path(const char* relative)
{
    return data_dir + relative;
}
