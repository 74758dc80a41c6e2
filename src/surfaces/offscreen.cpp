// SPDX-License-Identifier: MIT
#include "offscreen.h"

#include "egl_names.h"
#include "fail.h"
#include "frame.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <string>

namespace {

// The display of Mesa's surfaceless platform, initialised.  EGL 1.5's
// eglGetPlatformDisplay and the extension's eglGetPlatformDisplayEXT take
// the same arguments here (no attributes); the extension's is found through
// eglGetProcAddress, as every EGL with platforms offers it.  The client
// extensions are EGL's own, before any display: libglvnd lists there what
// its vendor libraries offer, and nothing at all when it found none.
EGLDisplay surfaceless_display()
{
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!client || !has_extension(client, "EGL_EXT_platform_base"))
        fail(message::offscreen_no_egl);
    if (!has_extension(client, "EGL_MESA_platform_surfaceless"))
        fail(message::offscreen_no_surfaceless_platform);
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = get_platform_display
                             ? get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                             : EGL_NO_DISPLAY;
    if (display == EGL_NO_DISPLAY)
        fail(message::offscreen_no_display, last_egl_error().c_str());
    // Mesa fails here when it finds no driver (libgl1-mesa-dri), after its
    // own warnings.
    if (!eglInitialize(display, nullptr, nullptr))
        fail(message::offscreen_uninitialised,
             last_egl_error().c_str());
    return display;
}

// An OpenGL 4.3 core context (or a later core version compatible with it),
// current with no surface: there is no config to choose, as nothing is
// drawn anywhere but into framebuffer objects.
EGLContext current_core_context(EGLDisplay display)
{
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    for (const char* needed : {"EGL_KHR_surfaceless_context", "EGL_KHR_no_config_context"})
        if (!has_extension(extensions, needed))
            fail(message::offscreen_needs_surface, needed);
    if (!eglBindAPI(EGL_OPENGL_API))
        fail(message::offscreen_no_opengl, last_egl_error().c_str());
    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION, 4,
        EGL_CONTEXT_MINOR_VERSION, 3,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
        EGL_NONE,
    };
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT)
        fail(message::offscreen_no_context, last_egl_error().c_str());
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        fail(message::offscreen_not_current, last_egl_error().c_str());
    return context;
}

const char* framebuffer_status_name(GLenum status)
{
    switch (status) {
    case GL_FRAMEBUFFER_UNDEFINED: return "GL_FRAMEBUFFER_UNDEFINED";
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "GL_FRAMEBUFFER_UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
    default: return "an unknown status";
    }
}

// The framebuffer object every frame draws into: one RGBA8 colour
// renderbuffer, bound for drawing and reading alike, so that the read-back
// of a frame reads what it drew.  A renderbuffer whose storage could not be
// allocated (Mesa sets no error then) has no size, and leaves the
// framebuffer incomplete: that is said as what it is, too little memory.
void bind_framebuffer(offscreen* s)
{
    glGenRenderbuffers(1, &s->colour_renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, s->colour_renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, s->width, s->height);
    glGenFramebuffers(1, &s->framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, s->framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s->colour_renderbuffer);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE)
        return;
    GLint allocated_width = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &allocated_width);
    constexpr double mib = 1024.0 * 1024.0;
    if (allocated_width == 0)
        fail(message::offscreen_no_memory,
             s->width, s->height, double(s->width) * double(s->height) * 4 / mib);
    fail(message::offscreen_incomplete, s->width,
         s->height, framebuffer_status_name(status), unsigned(status));
}

// Mesa stores a window's buffers top row first, and draws into them
// through a viewport turned upside down, with the rasteriser's edge rule
// turned with it; a framebuffer object it stores bottom row first.  A point
// that falls exactly on the edge between two rows therefore lights the row
// above it in one and the row below it in the other: one picture in three
// or so would differ from the window's in a few pixels.  With the clip origin at
// the upper left (OpenGL 4.5, or GL_ARB_clip_control) Mesa draws into the
// framebuffer object as it draws into a window, to the bit, its rows then
// stored top first.  Without it, the rows keep GL's order and the picture
// may differ from a window's in those few pixels.  The compute pass and the
// shaders do not see the difference: only where a point lands.
bool draw_as_in_a_window(int version)
{
    bool offered = GLAD_VERSION_MAJOR(version) * 10 + GLAD_VERSION_MINOR(version) >= 45;
    GLint n = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n && !offered; ++i)
        offered = std::strcmp(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i))),
                              "GL_ARB_clip_control") == 0;
    // Not in the 4.3 loader: libglvnd gives an entry point for any name, so
    // only what the context offers is called.
    using clip_control_fn = void (*)(GLenum origin, GLenum depth);
    auto clip_control = reinterpret_cast<clip_control_fn>(eglGetProcAddress("glClipControl"));
    if (!offered || !clip_control)
        return false;
    constexpr GLenum negative_one_to_one = 0x935E;  // GL_NEGATIVE_ONE_TO_ONE: depth as GL has it by default
    clip_control(GL_UPPER_LEFT, negative_one_to_one);
    return true;
}

}  // namespace

offscreen open_offscreen(int width, int height)
{
    offscreen s;
    s.width = width;
    s.height = height;
    s.display = surfaceless_display();
    s.context = current_core_context(s.display);
    int version = gladLoadGL(egl_proc_address);
    if (!version)
        fail(message::entry_points_unloaded);
    std::string beyond = beyond_driver_limits(width, height);
    if (!beyond.empty())
        fail(message::offscreen_too_large, width, height, beyond.c_str());
    bind_framebuffer(&s);
    if (draw_as_in_a_window(version))
        s.stored = row_order::top_first;
    glViewport(0, 0, width, height);
    return s;
}
