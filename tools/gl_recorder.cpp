// SPDX-License-Identifier: MIT
// gl_recorder: an LD_PRELOAD library that watches a running program's GL
// calls from outside.  It records the uniform values each compute dispatch
// is made with, the buffers deleted and the moments of the first swaps; on
// request it answers GL entry points as missing, as a driver without them
// would; and in its variant with releases it records as well the order in
// which the program closes its streams and frees its point array.
//
// The program's GL calls still go to the real driver: the recorder only
// hands out pass-through wrappers for a few entry points when they are
// looked up through glXGetProcAddress(ARB), and answers a dlopen of libGL
// with itself (it depends on libGL, so every other GLX symbol is still
// found behind it).  For each glDispatchCompute it writes one line to the
// file named by GYREL_GL_RECORD:
//
//   dispatch GROUPS NAME=BITS NAME=BITS ...
//
// with the uniforms assigned since the program was made current, in call
// order; float values as their 32-bit pattern in hex, integers in decimal.
// It also writes "delete_buffers NAME" for each buffer deleted,
// "first_swap NS" when the first glXSwapBuffers returns (GLFW's own clear
// and swap while it creates the window), and "first_frame_swap NS" when the
// first one after the first glDispatchCompute returns (the program's first
// frame of the curve presented), NS being CLOCK_MONOTONIC in nanoseconds.
//
// With GYREL_GL_HIDE_ENTRY_POINTS set, GL entry points (not GLX ones) are
// answered as missing from their second look-up on, as a driver without
// them would answer: GLFW's own first look-ups while it creates the context
// (glGetString, glGetIntegerv, glClear, ...) still succeed, and the
// loader's, which repeat them, fail.
//
// Built with GYREL_RECORD_RELEASES it also interposes fclose and free, and
// writes "fclose" for every stream closed and "free_points" when the block
// handed to the storage buffer's glBufferData is freed: the order in which
// the program lets go of its resources.  That variant cannot be combined
// with AddressSanitizer, which owns free.
#include <GL/glx.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace {

using use_program_fn = void (*)(GLuint);
using get_location_fn = GLint (*)(GLuint, const GLchar*);
using uniform1f_fn = void (*)(GLint, GLfloat);
using uniform1i_fn = void (*)(GLint, GLint);
using dispatch_fn = void (*)(GLuint, GLuint, GLuint);
using buffer_data_fn = void (*)(GLenum, GLsizeiptr, const void*, GLenum);
using delete_buffers_fn = void (*)(GLsizei, const GLuint*);

use_program_fn real_use_program;
get_location_fn real_get_location;
uniform1f_fn real_uniform1f;
uniform1i_fn real_uniform1i;
dispatch_fn real_dispatch;
buffer_data_fn real_buffer_data;
delete_buffers_fn real_delete_buffers;

// The block uploaded into the shader storage buffer: the point array.
const void* points_block;

GLuint current_program;
std::map<std::pair<GLuint, GLint>, std::string> location_names;
std::string pending;
// Set by the first dispatch: the next swap presents the first frame.
bool dispatched;

std::FILE* record_file()
{
    static std::FILE* f = [] {
        const char* path = std::getenv("GYREL_GL_RECORD");
        return path ? std::fopen(path, "w") : nullptr;
    }();
    return f;
}

// Writes "event NS", NS being CLOCK_MONOTONIC now, in nanoseconds.
void stamp(const char* event)
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    if (std::FILE* f = record_file()) {
        std::fprintf(f, "%s %lld\n", event, (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
        std::fflush(f);
    }
}

std::string name_of(GLint location)
{
    auto it = location_names.find({current_program, location});
    return it == location_names.end() ? "?" + std::to_string(location) : it->second;
}

void use_program(GLuint program)
{
    current_program = program;
    pending.clear();
    real_use_program(program);
}

GLint get_location(GLuint program, const GLchar* name)
{
    GLint location = real_get_location(program, name);
    if (location >= 0)
        location_names[{program, location}] = name;
    return location;
}

void uniform1f(GLint location, GLfloat v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    char buf[32];
    std::snprintf(buf, sizeof buf, "=0x%08X", bits);
    pending += " " + name_of(location) + buf;
    real_uniform1f(location, v);
}

void uniform1i(GLint location, GLint v)
{
    pending += " " + name_of(location) + "=" + std::to_string(v);
    real_uniform1i(location, v);
}

void dispatch(GLuint x, GLuint y, GLuint z)
{
    if (std::FILE* f = record_file()) {
        std::fprintf(f, "dispatch %u%s\n", x * y * z, pending.c_str());
        std::fflush(f);
    }
    pending.clear();
    dispatched = true;
    real_dispatch(x, y, z);
}

void buffer_data(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    if (target == GL_SHADER_STORAGE_BUFFER)
        points_block = data;
    real_buffer_data(target, size, data, usage);
}

void delete_buffers(GLsizei n, const GLuint* names)
{
    if (std::FILE* f = record_file()) {
        for (GLsizei i = 0; i < n; ++i)
            std::fprintf(f, "delete_buffers %u\n", names[i]);
        std::fflush(f);
    }
    real_delete_buffers(n, names);
}

template <class Fn>
__GLXextFuncPtr wrap(__GLXextFuncPtr real, Fn* slot, Fn wrapper)
{
    if (!real)
        return nullptr;
    *slot = reinterpret_cast<Fn>(real);
    return reinterpret_cast<__GLXextFuncPtr>(wrapper);
}

__GLXextFuncPtr lookup(const char* real_name, const GLubyte* name)
{
    using lookup_fn = __GLXextFuncPtr (*)(const GLubyte*);
    auto real_lookup = reinterpret_cast<lookup_fn>(dlsym(RTLD_NEXT, real_name));
    __GLXextFuncPtr real = real_lookup(name);
    const char* n = reinterpret_cast<const char*>(name);
    static const bool hide = std::getenv("GYREL_GL_HIDE_ENTRY_POINTS") != nullptr;
    static std::set<std::string> seen;
    if (hide && !std::strncmp(n, "gl", 2) && std::strncmp(n, "glX", 3) && !seen.insert(n).second)
        return nullptr;
    if (!std::strcmp(n, "glUseProgram"))
        return wrap(real, &real_use_program, use_program);
    if (!std::strcmp(n, "glGetUniformLocation"))
        return wrap(real, &real_get_location, get_location);
    if (!std::strcmp(n, "glUniform1f"))
        return wrap(real, &real_uniform1f, uniform1f);
    if (!std::strcmp(n, "glUniform1i"))
        return wrap(real, &real_uniform1i, uniform1i);
    if (!std::strcmp(n, "glDispatchCompute"))
        return wrap(real, &real_dispatch, dispatch);
    if (!std::strcmp(n, "glBufferData"))
        return wrap(real, &real_buffer_data, buffer_data);
    if (!std::strcmp(n, "glDeleteBuffers"))
        return wrap(real, &real_delete_buffers, delete_buffers);
    return real;
}

}  // namespace

extern "C" {

__GLXextFuncPtr glXGetProcAddressARB(const GLubyte* name) { return lookup("glXGetProcAddressARB", name); }
__GLXextFuncPtr glXGetProcAddress(const GLubyte* name) { return lookup("glXGetProcAddress", name); }

// GLFW opens libGL itself and looks its GLX functions up in that handle;
// handing it this library instead puts the lookups above in its path.
void* dlopen(const char* file, int mode)
{
    using dlopen_fn = void* (*)(const char*, int);
    static auto real_dlopen = reinterpret_cast<dlopen_fn>(dlsym(RTLD_NEXT, "dlopen"));
    if (file && (!std::strcmp(file, "libGL.so.1") || !std::strcmp(file, "libGL.so"))) {
        Dl_info self{};
        if (dladdr(reinterpret_cast<void*>(&glXGetProcAddressARB), &self) && self.dli_fname)
            return real_dlopen(self.dli_fname, mode);
    }
    return real_dlopen(file, mode);
}

void glXSwapBuffers(Display* dpy, GLXDrawable drawable)
{
    using swap_fn = void (*)(Display*, GLXDrawable);
    static auto real_swap = reinterpret_cast<swap_fn>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    static bool first = true, first_frame = true;
    real_swap(dpy, drawable);
    if (first) {
        first = false;
        stamp("first_swap");
    }
    if (first_frame && dispatched) {
        first_frame = false;
        stamp("first_frame_swap");
    }
}

#ifdef GYREL_RECORD_RELEASES

int fclose(std::FILE* stream)
{
    using fclose_fn = int (*)(std::FILE*);
    static auto real_fclose = reinterpret_cast<fclose_fn>(dlsym(RTLD_NEXT, "fclose"));
    std::FILE* f = record_file();
    if (f && stream != f) {
        std::fputs("fclose\n", f);
        std::fflush(f);
    }
    return real_fclose(stream);
}

void free(void* p)
{
    using free_fn = void (*)(void*);
    static free_fn real_free = reinterpret_cast<free_fn>(dlsym(RTLD_NEXT, "free"));
    if (p && p == points_block) {
        points_block = nullptr;
        if (std::FILE* f = record_file()) {
            std::fputs("free_points\n", f);
            std::fflush(f);
        }
    }
    real_free(p);
}

#endif

}  // extern "C"
