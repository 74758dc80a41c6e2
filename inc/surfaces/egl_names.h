// SPDX-License-Identifier: MIT
// What the two surfaces drawn through EGL (offscreen.h, layer_shell.h)
// read of EGL alike: its error codes by name, for their one-line
// failures, and whether a list of extensions names one.
#pragma once

#include <string>
#include <string_view>

// What eglGetError returned, by name ("EGL_BAD_ALLOC"); the number, as
// "EGL error 0x3042", for a code EGL 1.5 does not define.
std::string egl_error_name(int error);

// The name of the last error EGL recorded on this thread, which it clears.
std::string last_egl_error();

// Whether the space-separated list (eglQueryString's EGL_EXTENSIONS, which
// may be nullptr) names extension as a whole word.
bool has_extension(const char* list, std::string_view extension);
