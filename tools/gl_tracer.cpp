// SPDX-License-Identifier: MIT
// gl_tracer: linked into a build of the program whose loader glad was
// generated with --debug, it writes every GL call the program makes, in
// order, one line each, to the file named by GYREL_GL_TRACE:
//
//   NAME [ARGUMENTS]
//
// Calls made by GLFW itself (while it creates the context) do not go
// through the loader and are not written.  The arguments are written for
// the calls whose values fix the picture and the order of the program's
// work, and for the benchmark's timer queries their targets and query
// objects, so that each object can be followed round its ring; the other
// calls are written by name.  The uniform values of the
// compute pass are the uniform recorder's business (gl_recorder.cpp).
//
// The loader's default hooks call glGetError around every call; these
// hooks make no GL call at all, so the traced program makes exactly the
// calls of the untraced one.
#include <glad/gl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::FILE* trace_file;

void trace_call(const char* name, GLADapiproc, int len_args, ...)
{
    if (!trace_file)
        return;
    std::va_list args;
    // GL's float arguments arrive promoted to double, its enums and names
    // as unsigned.
    va_start(args, len_args);
    std::fputs(name, trace_file);
    auto is = [&](const char* n) { return std::strcmp(name, n) == 0; };
    if (is("glViewport")) {
        int x = va_arg(args, int), y = va_arg(args, int), w = va_arg(args, int), h = va_arg(args, int);
        std::fprintf(trace_file, " %d %d %d %d", x, y, w, h);
    } else if (is("glClearColor")) {
        double r = va_arg(args, double), g = va_arg(args, double), b = va_arg(args, double),
               a = va_arg(args, double);
        std::fprintf(trace_file, " %g %g %g %g", r, g, b, a);
    } else if (is("glClear") || is("glMemoryBarrier")) {
        std::fprintf(trace_file, " 0x%X", va_arg(args, unsigned));
    } else if (is("glDispatchCompute")) {
        unsigned x = va_arg(args, unsigned), y = va_arg(args, unsigned), z = va_arg(args, unsigned);
        std::fprintf(trace_file, " %u %u %u", x, y, z);
    } else if (is("glBindBufferBase")) {
        unsigned target = va_arg(args, unsigned), index = va_arg(args, unsigned);
        std::fprintf(trace_file, " 0x%X %u", target, index);
    } else if (is("glBufferData")) {
        unsigned target = va_arg(args, unsigned);
        long size = va_arg(args, long);
        va_arg(args, const void*);
        std::fprintf(trace_file, " 0x%X %ld 0x%X", target, size, va_arg(args, unsigned));
    } else if (is("glMapBuffer")) {
        unsigned target = va_arg(args, unsigned), access = va_arg(args, unsigned);
        std::fprintf(trace_file, " 0x%X 0x%X", target, access);
    } else if (is("glDrawArrays")) {
        unsigned mode = va_arg(args, unsigned);
        int first = va_arg(args, int), count = va_arg(args, int);
        std::fprintf(trace_file, " 0x%X %d %d", mode, first, count);
    } else if (is("glGetUniformLocation")) {
        va_arg(args, unsigned);
        std::fprintf(trace_file, " %s", va_arg(args, const char*));
    } else if (is("glProgramUniform3f")) {
        va_arg(args, unsigned);
        va_arg(args, int);
        double r = va_arg(args, double), g = va_arg(args, double), b = va_arg(args, double);
        std::fprintf(trace_file, " %g %g %g", r, g, b);
    } else if (is("glCreateShader") || is("glGetString")) {
        std::fprintf(trace_file, " 0x%X", va_arg(args, unsigned));
    } else if (is("glGenQueries") || is("glDeleteQueries")) {
        std::fprintf(trace_file, " %d", va_arg(args, int));
    } else if (is("glBeginQuery")) {
        unsigned target = va_arg(args, unsigned), id = va_arg(args, unsigned);
        std::fprintf(trace_file, " 0x%X %u", target, id);
    } else if (is("glEndQuery")) {
        std::fprintf(trace_file, " 0x%X", va_arg(args, unsigned));
    } else if (is("glGetQueryiv")) {
        unsigned target = va_arg(args, unsigned), pname = va_arg(args, unsigned);
        std::fprintf(trace_file, " 0x%X 0x%X", target, pname);
    } else if (is("glGetQueryObjectui64v")) {
        unsigned id = va_arg(args, unsigned), pname = va_arg(args, unsigned);
        std::fprintf(trace_file, " %u 0x%X", id, pname);
    } else if (is("glReadPixels")) {
        int x = va_arg(args, int), y = va_arg(args, int), w = va_arg(args, int), h = va_arg(args, int);
        unsigned format = va_arg(args, unsigned), type = va_arg(args, unsigned);
        std::fprintf(trace_file, " %d %d %d %d 0x%X 0x%X", x, y, w, h, format, type);
    }
    std::fputc('\n', trace_file);
    va_end(args);
}

void after_call(void*, const char*, GLADapiproc, int, ...) {}

// Installed before main runs: the loader's hooks are in place from the
// first GL call on.
[[gnu::constructor]] void install_hooks()
{
    gladSetGLPreCallback(trace_call);
    gladSetGLPostCallback(after_call);
    if (const char* path = std::getenv("GYREL_GL_TRACE")) {
        trace_file = std::fopen(path, "w");
        // A trace of 46080 draws a frame is written in large blocks.
        if (trace_file)
            std::setvbuf(trace_file, nullptr, _IOFBF, 1 << 20);
    }
}

}  // namespace
