// SPDX-License-Identifier: MIT
// What the EGL surfaces (offscreen.h, host_window.h, layer_shell.h) share: EGL's
// errors by name, for their one-line messages, the test for an extension
// in EGL's space-separated lists, and the loader's lookup through
// eglGetProcAddress.  Nothing here opens or holds anything.
#pragma once

#include <glad/gl.h>

#include <string>
#include <string_view>

// The name of the EGL error code (EGL_BAD_MATCH), or "EGL error 0x..."
// for a code EGL 1.5 does not define.
std::string egl_error_name(int error);

// egl_error_name of what eglGetError returns now (which clears it).
std::string last_egl_error();

// Whether the space-separated list names extension as a whole word; a
// null list names nothing.
bool has_extension(const char* list, std::string_view extension);

// For gladLoadGL.  EGL's eglGetProcAddress gives the core GL functions too
// (EGL 1.5, and EGL_KHR_client_get_all_proc_addresses before it).
GLADapiproc egl_proc_address(const char* name);
