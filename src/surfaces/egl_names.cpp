// SPDX-License-Identifier: MIT
#include "egl_names.h"

#include <EGL/egl.h>

#include <cstdio>

// Turns EGL error codes into text and looks up EGL extensions and functions by name. A code
// outside the table is given in hexadecimal, so 0x1234 reads "EGL error 0x1234".
std::string egl_error_name(int error)
{
    static constexpr struct {
        EGLint code;
        const char* name;
    } names[] = {
        {EGL_SUCCESS, "EGL_SUCCESS"},
        {EGL_NOT_INITIALIZED, "EGL_NOT_INITIALIZED"},
        {EGL_BAD_ACCESS, "EGL_BAD_ACCESS"},
        {EGL_BAD_ALLOC, "EGL_BAD_ALLOC"},
        {EGL_BAD_ATTRIBUTE, "EGL_BAD_ATTRIBUTE"},
        {EGL_BAD_CONFIG, "EGL_BAD_CONFIG"},
        {EGL_BAD_CONTEXT, "EGL_BAD_CONTEXT"},
        {EGL_BAD_CURRENT_SURFACE, "EGL_BAD_CURRENT_SURFACE"},
        {EGL_BAD_DISPLAY, "EGL_BAD_DISPLAY"},
        {EGL_BAD_MATCH, "EGL_BAD_MATCH"},
        {EGL_BAD_NATIVE_PIXMAP, "EGL_BAD_NATIVE_PIXMAP"},
        {EGL_BAD_NATIVE_WINDOW, "EGL_BAD_NATIVE_WINDOW"},
        {EGL_BAD_PARAMETER, "EGL_BAD_PARAMETER"},
        {EGL_BAD_SURFACE, "EGL_BAD_SURFACE"},
        {EGL_CONTEXT_LOST, "EGL_CONTEXT_LOST"},
    };
    for (const auto& n : names)
        if (n.code == error)
            return n.name;
    char number[32];
    std::snprintf(number, sizeof number, "EGL error 0x%X", unsigned(error));
    return number;
}

// eglGetError also resets the thread's error to EGL_SUCCESS, so a second call in a row no longer
// names the failure.
std::string last_egl_error() { return egl_error_name(eglGetError()); }

// Compares whole words between spaces, so EGL_KHR_image is not found in a list that holds only
// EGL_KHR_image_base.
bool has_extension(const char* list, std::string_view extension)
{
    if (!list)
        return false;
    for (std::string_view rest = list; !rest.empty();) {
        std::size_t end = rest.find(' ');
        if (rest.substr(0, end) == extension)
            return true;
        // After the last word end is npos, and npos + 1 wraps to 0: substr would return the same
        // word for ever.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return false;
}

GLADapiproc egl_proc_address(const char* name) { return eglGetProcAddress(name); }
