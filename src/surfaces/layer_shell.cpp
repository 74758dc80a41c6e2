// SPDX-License-Identifier: MIT
#include "layer_shell.h"

// The loader's header before GLFW's (through window_system.h), which
// would otherwise bring the system's GL header.
#include <glad/gl.h>

#include "egl_names.h"
#include "fail.h"
#include "signals.h"
#include "window_system.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <wayland-client.h>
#include <wayland-egl.h>
#include <wlr-layer-shell-unstable-v1-client-protocol.h>
#include <xdg-output-unstable-v1-client-protocol.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <list>
#include <poll.h>

// The client's state and one record per output, as the header describes.
struct wallpaper_output {
    std::uint32_t global_name = 0;  // the registry's name of the wl_output
    wl_output* output = nullptr;
    std::uint32_t output_version = 0;
    zxdg_output_v1* xdg_output = nullptr;  // its name where wl_output is older than version 4
    std::string name;
    bool named = false;      // name holds the output's name
    bool described = false;  // wl_output's done: its first description is whole
    std::int32_t scale = 1;  // pixels a surface-local unit

    // The layer surface, once the output is described and wanted.
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer_surface = nullptr;
    bool closed = false;   // the compositor closed it: none is made again on this output
    bool removed = false;  // the output went away: its record goes too
    // The last configure: its serial, and the size in surface-local units
    // (0 until the first).  needs_ack until the loop acknowledges it.
    std::uint32_t serial = 0;
    std::uint32_t width = 0, height = 0;
    bool needs_ack = false;

    // What its frames are drawn into, from its first frame on, and the size
    // in pixels and scale the last one was committed at.
    wl_egl_window* egl_window = nullptr;
    EGLSurface egl_surface = EGL_NO_SURFACE;
    int buffer_width = 0, buffer_height = 0;
    std::int32_t buffer_scale = 1;
    // Asked for with each frame; until it comes the compositor has not
    // shown that frame, and the surface is not drawn again.
    wl_callback* frame_callback = nullptr;
    bool frame_due = true;
};

struct wallpaper {
    wallpaper_request request;
    std::string display_name;  // quoted, for messages
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    std::uint32_t compositor_version = 0;
    zwlr_layer_shell_v1* layer_shell = nullptr;
    std::uint32_t layer_shell_version = 0;
    zxdg_output_manager_v1* xdg_output_manager = nullptr;
    std::uint32_t xdg_output_manager_version = 0;
    // A list: each record's address is its listeners' data.
    std::list<wallpaper_output> outputs;

    EGLDisplay egl_display = EGL_NO_DISPLAY;
    EGLConfig egl_config = nullptr;
    EGLContext egl_context = EGL_NO_CONTEXT;
    std::vector<wallpaper_output*> targets;  // this frame's
    wallpaper_output* current = nullptr;     // the target last made current
    int viewport_width = -1, viewport_height = -1;  // the context's viewport, as last set
};

namespace {

// The highest version of each global this client uses, and what it uses
// it for: wl_compositor 3 the buffer's scale; wl_output 4 its name;
// zxdg_output_manager_v1 3 the outputs' names (from 2 on) with their done
// told by wl_output; zwlr_layer_shell_v1 3, as far as the protocol is
// described here.
constexpr std::uint32_t compositor_version = 3;
constexpr std::uint32_t output_version = 4;
constexpr std::uint32_t xdg_output_manager_version = 3;
constexpr std::uint32_t layer_shell_version = 3;

// What the surfaces are for, as the compositor may show it.
constexpr const char* layer_namespace = "wallpaper";

[[noreturn]] void connection_lost(const wallpaper* w)
{
    int error = wl_display_get_error(w->display);
    // A compositor gone leaves a closed or a reset connection, as the
    // window says it.
    if (error == 0 || error == EPIPE || error == ECONNRESET)
        fail(message::wayland_display_lost, w->display_name.c_str());
    fail(message::wayland_display_lost_because, w->display_name.c_str(), std::strerror(error));
}

bool wanted(const wallpaper* w, const wallpaper_output* o)
{
    const std::vector<std::string>& names = w->request.outputs;
    return names.empty() || std::find(names.begin(), names.end(), o->name) != names.end();
}

// Whether the output is described whole: its done has come, and its name
// where the compositor tells names (wl_output 4, or xdg-output 2).
bool described(const wallpaper* w, const wallpaper_output* o)
{
    bool names_told = o->output_version >= 4 || (o->xdg_output && w->xdg_output_manager_version >= 2);
    return o->described && (o->named || !names_told);
}

// --- the listeners: each records what its event says, and nothing more ------

void output_geometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                     const char*, const char*, std::int32_t)
{
}

void output_mode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}

void output_done(void* data, wl_output*)
{
    static_cast<wallpaper_output*>(data)->described = true;
}

void output_scale(void* data, wl_output*, std::int32_t factor)
{
    static_cast<wallpaper_output*>(data)->scale = std::max(factor, 1);
}

void output_name(void* data, wl_output*, const char* name)
{
    auto* o = static_cast<wallpaper_output*>(data);
    o->name = name;
    o->named = true;
}

void output_description(void*, wl_output*, const char*) {}

const wl_output_listener output_listener = {
    .geometry = output_geometry,
    .mode = output_mode,
    .done = output_done,
    .scale = output_scale,
    .name = output_name,
    .description = output_description,
};

void xdg_output_logical_position(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}
void xdg_output_logical_size(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}
void xdg_output_done(void*, zxdg_output_v1*) {}

// wl_output's name, where both tell it, comes first and stands.
void xdg_output_name(void* data, zxdg_output_v1*, const char* name)
{
    auto* o = static_cast<wallpaper_output*>(data);
    if (o->output_version >= 4 && o->named)
        return;
    o->name = name;
    o->named = true;
}

void xdg_output_description(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener xdg_output_listener = {
    .logical_position = xdg_output_logical_position,
    .logical_size = xdg_output_logical_size,
    .done = xdg_output_done,
    .name = xdg_output_name,
    .description = xdg_output_description,
};

void layer_surface_configure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t width,
                             std::uint32_t height)
{
    auto* o = static_cast<wallpaper_output*>(data);
    o->serial = serial;
    o->width = width;
    o->height = height;
    o->needs_ack = true;
}

void layer_surface_closed(void* data, zwlr_layer_surface_v1*)
{
    static_cast<wallpaper_output*>(data)->closed = true;
}

const zwlr_layer_surface_v1_listener layer_surface_listener = {
    .configure = layer_surface_configure,
    .closed = layer_surface_closed,
};

void frame_shown(void* data, wl_callback* callback, std::uint32_t)
{
    auto* o = static_cast<wallpaper_output*>(data);
    wl_callback_destroy(callback);
    o->frame_callback = nullptr;
    o->frame_due = true;
}

const wl_callback_listener frame_listener = {.done = frame_shown};

void ask_output_name(wallpaper* w, wallpaper_output* o)
{
    if (o->xdg_output || !w->xdg_output_manager || o->output_version >= 4)
        return;
    o->xdg_output = zxdg_output_manager_v1_get_xdg_output(w->xdg_output_manager, o->output);
    zxdg_output_v1_add_listener(o->xdg_output, &xdg_output_listener, o);
}

template <class T>
T* bind_global(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t offered,
               std::uint32_t highest, std::uint32_t* bound)
{
    *bound = std::min(offered, highest);
    return static_cast<T*>(wl_registry_bind(registry, name, interface, *bound));
}

void registry_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version)
{
    auto* w = static_cast<wallpaper*>(data);
    std::string_view offered = interface;
    if (offered == wl_compositor_interface.name && !w->compositor) {
        w->compositor = bind_global<wl_compositor>(registry, name, &wl_compositor_interface, version,
                                                   compositor_version, &w->compositor_version);
    } else if (offered == zwlr_layer_shell_v1_interface.name && !w->layer_shell) {
        w->layer_shell = bind_global<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version,
                                                          layer_shell_version, &w->layer_shell_version);
    } else if (offered == zxdg_output_manager_v1_interface.name && !w->xdg_output_manager) {
        w->xdg_output_manager =
            bind_global<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface, version,
                                                xdg_output_manager_version, &w->xdg_output_manager_version);
        for (wallpaper_output& o : w->outputs)
            ask_output_name(w, &o);
    } else if (offered == wl_output_interface.name) {
        wallpaper_output& o = w->outputs.emplace_back();
        o.global_name = name;
        o.output =
            bind_global<wl_output>(registry, name, &wl_output_interface, version, output_version, &o.output_version);
        // Version 1 tells no done: what it tells comes at once.
        o.described = o.output_version < 2;
        wl_output_add_listener(o.output, &output_listener, &o);
        ask_output_name(w, &o);
    }
}

void registry_global_remove(void* data, wl_registry*, std::uint32_t name)
{
    for (wallpaper_output& o : static_cast<wallpaper*>(data)->outputs)
        if (o.global_name == name)
            o.removed = true;
}

const wl_registry_listener registry_listener = {
    .global = registry_global,
    .global_remove = registry_global_remove,
};

// --- the outputs' surfaces -----------------------------------------------------

// The surface's parts, whichever were made; the output's record stays.
void destroy_layer_surface(wallpaper* w, wallpaper_output* o)
{
    if (o->egl_surface != EGL_NO_SURFACE) {
        // A surface current on the thread would outlive its destruction.
        if (eglGetCurrentSurface(EGL_DRAW) == o->egl_surface)
            eglMakeCurrent(w->egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, w->egl_context);
        eglDestroySurface(w->egl_display, o->egl_surface);
        o->egl_surface = EGL_NO_SURFACE;
    }
    if (w->current == o)
        w->current = nullptr;
    if (o->egl_window)
        wl_egl_window_destroy(o->egl_window);
    o->egl_window = nullptr;
    if (o->frame_callback)
        wl_callback_destroy(o->frame_callback);
    o->frame_callback = nullptr;
    if (o->layer_surface)
        zwlr_layer_surface_v1_destroy(o->layer_surface);
    o->layer_surface = nullptr;
    if (o->surface)
        wl_surface_destroy(o->surface);
    o->surface = nullptr;
}

void destroy_output(wallpaper* w, wallpaper_output* o)
{
    destroy_layer_surface(w, o);
    if (o->xdg_output)
        zxdg_output_v1_destroy(o->xdg_output);
    if (o->output_version >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(o->output);
    else
        wl_output_destroy(o->output);
    w->outputs.remove_if([o](const wallpaper_output& each) { return &each == o; });
}

// The layer surface of a wallpaper on the output: behind the windows (or
// in the layer asked for), the whole output, no input.  Its first commit,
// without a buffer, asks the compositor for its configure.
void make_layer_surface(wallpaper* w, wallpaper_output* o)
{
    o->surface = wl_compositor_create_surface(w->compositor);
    wl_region* nothing = wl_compositor_create_region(w->compositor);
    wl_surface_set_input_region(o->surface, nothing);
    wl_region_destroy(nothing);
    o->layer_surface = zwlr_layer_shell_v1_get_layer_surface(w->layer_shell, o->surface, o->output,
                                                             std::uint32_t(w->request.layer), layer_namespace);
    zwlr_layer_surface_v1_add_listener(o->layer_surface, &layer_surface_listener, o);
    zwlr_layer_surface_v1_set_size(o->layer_surface, 0, 0);
    zwlr_layer_surface_v1_set_anchor(o->layer_surface,
                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM
                                         | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(o->layer_surface, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(o->layer_surface,
                                                     ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    wl_surface_commit(o->surface);
}

// After the events are dispatched, never inside them, and before the
// frame's targets are chosen: the outputs gone and the surfaces closed
// destroyed, and a surface asked for on each output described and wanted.
void tidy_outputs(wallpaper* w)
{
    for (auto it = w->outputs.begin(); it != w->outputs.end();) {
        wallpaper_output* gone = it->removed ? &*it : nullptr;
        ++it;
        if (gone)
            destroy_output(w, gone);
    }
    for (wallpaper_output& o : w->outputs) {
        if (o.closed && o.surface)
            destroy_layer_surface(w, &o);
        if (!o.closed && !o.surface && described(w, &o) && wanted(w, &o))
            make_layer_surface(w, &o);
    }
}

// Whether the output's surface can be drawn now: configured at a size, and
// either due its first frame, or a new configure to answer, or shown its
// last frame.
bool due_a_frame(const wallpaper_output* o)
{
    return o->layer_surface && o->width > 0 && o->height > 0 && (o->needs_ack || o->frame_due);
}

// --- the connection --------------------------------------------------------------

void roundtrip(const wallpaper* w)
{
    if (wl_display_roundtrip(w->display) < 0)
        connection_lost(w);
}

void dispatch_pending(wallpaper* w)
{
    if (wl_display_dispatch_pending(w->display) < 0)
        connection_lost(w);
}

// Sends what is queued; false while the socket is full, which poll then
// waits out.
bool flush(const wallpaper* w)
{
    if (wl_display_flush(w->display) >= 0)
        return true;
    if (errno != EAGAIN)
        connection_lost(w);
    return false;
}

// Milliseconds poll waits for wait_s seconds, rounded up so that it never
// wakes early; -1 (no limit) for a negative wait_s.
int wait_ms(double wait_s)
{
    if (wait_s < 0)
        return -1;
    double ms = std::ceil(wait_s * 1000.0);
    return ms > 60000 ? 60000 : int(ms);
}

// Waits for the compositor's events or the stop request, or wait_s
// seconds where it is not negative, and reads the events that came;
// dispatched by the caller.  The read is prepared first, so that events
// another queue's reader took in (EGL's) are dispatched, not waited for.
void wait_for_events(wallpaper* w, double wait_s)
{
    if (wl_display_prepare_read(w->display) != 0) {
        dispatch_pending(w);
        return;
    }
    bool sent = flush(w);
    pollfd fds[2] = {
        {.fd = wl_display_get_fd(w->display), .events = short(POLLIN | (sent ? 0 : POLLOUT)), .revents = 0},
        {.fd = stop_wake_fd(), .events = POLLIN, .revents = 0},
    };
    int n = poll(fds, fds[1].fd >= 0 ? 2 : 1, wait_ms(wait_s));
    if (n < 0 && errno != EINTR) {
        wl_display_cancel_read(w->display);
        connection_lost(w);
    }
    if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        if (wl_display_read_events(w->display) < 0)
            connection_lost(w);
    } else {
        wl_display_cancel_read(w->display);
    }
}

// --- EGL on the Wayland platform ------------------------------------------------

GLADapiproc egl_proc_address(const char* name) { return eglGetProcAddress(name); }

EGLDisplay wayland_egl_display(wl_display* display)
{
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!has_extension(client, "EGL_EXT_platform_base") || !get_platform_display
        || !(has_extension(client, "EGL_KHR_platform_wayland") || has_extension(client, "EGL_EXT_platform_wayland")))
        fail(message::wallpaper_no_wayland_egl);
    EGLDisplay egl_display = get_platform_display(EGL_PLATFORM_WAYLAND_KHR, display, nullptr);
    if (egl_display == EGL_NO_DISPLAY || !eglInitialize(egl_display, nullptr, nullptr))
        fail(message::wallpaper_egl_uninitialised, last_egl_error().c_str());
    return egl_display;
}

EGLint config_attribute(EGLDisplay display, EGLConfig config, EGLint attribute)
{
    EGLint value = 0;
    eglGetConfigAttrib(display, config, attribute, &value);
    return value;
}

// A window configuration of 8 bits a colour, opaque where one is offered
// (the compositor then blends nothing under it), as the window's frames
// are stored.
EGLConfig window_config(EGLDisplay display)
{
    const EGLint wanted_attributes[] = {
        EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
        EGL_NONE,
    };
    EGLint n = 0;
    if (!eglChooseConfig(display, wanted_attributes, nullptr, 0, &n) || n <= 0)
        fail(message::wallpaper_no_config);
    std::vector<EGLConfig> configs(std::size_t(n), nullptr);
    eglChooseConfig(display, wanted_attributes, configs.data(), n, &n);
    configs.resize(std::size_t(std::max(n, 0)));
    EGLConfig chosen = nullptr;
    for (EGLConfig c : configs) {
        bool eight_bits = config_attribute(display, c, EGL_RED_SIZE) == 8
                       && config_attribute(display, c, EGL_GREEN_SIZE) == 8
                       && config_attribute(display, c, EGL_BLUE_SIZE) == 8;
        EGLint alpha = config_attribute(display, c, EGL_ALPHA_SIZE);
        if (eight_bits && alpha == 0)
            return c;
        if (eight_bits && alpha == 8 && !chosen)
            chosen = c;
    }
    if (!chosen)
        fail(message::wallpaper_no_config);
    return chosen;
}

// The one context every output's surface is drawn with, current with no
// surface until the first frame, the entry points loaded.
void open_context(wallpaper* w)
{
    w->egl_display = wayland_egl_display(w->display);
    if (!has_extension(eglQueryString(w->egl_display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context"))
        fail(message::wallpaper_egl_needs_surface);
    if (!eglBindAPI(EGL_OPENGL_API))
        fail(message::wallpaper_no_opengl, last_egl_error().c_str());
    w->egl_config = window_config(w->egl_display);
    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION, 4,
        EGL_CONTEXT_MINOR_VERSION, 3,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
        EGL_NONE,
    };
    w->egl_context = eglCreateContext(w->egl_display, w->egl_config, EGL_NO_CONTEXT, attributes);
    if (w->egl_context == EGL_NO_CONTEXT)
        fail(message::wallpaper_no_context, last_egl_error().c_str());
    if (!eglMakeCurrent(w->egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, w->egl_context))
        fail(message::wallpaper_not_current, last_egl_error().c_str());
    if (!gladLoadGL(egl_proc_address))
        fail(message::entry_points_unloaded);
}

// The output's surface for EGL, made at its first frame at the size in
// pixels given.  Its frames are shown as they are drawn: the frame
// callbacks pace them, not EGL's swap interval, which would wait on one
// output with the others due.
void make_egl_surface(wallpaper* w, wallpaper_output* o, int width, int height)
{
    o->egl_window = wl_egl_window_create(o->surface, width, height);
    auto create_surface = reinterpret_cast<PFNEGLCREATEPLATFORMWINDOWSURFACEEXTPROC>(
        eglGetProcAddress("eglCreatePlatformWindowSurfaceEXT"));
    o->egl_surface = o->egl_window && create_surface
                         ? create_surface(w->egl_display, w->egl_config, o->egl_window, nullptr)
                         : EGL_NO_SURFACE;
    if (o->egl_surface == EGL_NO_SURFACE)
        fail(message::wallpaper_no_surface, quoted_name(o->name).c_str(), width, height, last_egl_error().c_str());
    if (!eglMakeCurrent(w->egl_display, o->egl_surface, o->egl_surface, w->egl_context))
        fail(message::wallpaper_not_current, last_egl_error().c_str());
    eglSwapInterval(w->egl_display, 0);
    o->buffer_width = width;
    o->buffer_height = height;
}

// Each output's name quoted, joined by commas; "none" for no output.
std::string output_names(const wallpaper* w)
{
    std::string names;
    for (const wallpaper_output& o : w->outputs)
        names += (names.empty() ? "" : ", ") + quoted_name(o.name);
    return names.empty() ? "none" : names;
}

// Every name asked for names an output there is.
void check_output_names(const wallpaper* w)
{
    for (const std::string& name : w->request.outputs) {
        bool found = std::any_of(w->outputs.begin(), w->outputs.end(),
                                 [&](const wallpaper_output& o) { return o.named && o.name == name; });
        if (!found)
            fail(message::wallpaper_unknown_output, quoted_name(name).c_str(), output_names(w).c_str());
    }
}

// Round trips until every output there is has told its description: the
// first binds the globals, the second brings the outputs' events, a third
// their xdg-output names where the manager came after them.
void learn_outputs(wallpaper* w)
{
    for (int trips = 0; trips < 3; ++trips) {
        roundtrip(w);
        if (trips > 0 && std::all_of(w->outputs.begin(), w->outputs.end(),
                                     [&](const wallpaper_output& o) { return described(w, &o); }))
            return;
    }
}

}  // namespace

wallpaper* open_wallpaper(const wallpaper_request& request)
{
    auto* w = new wallpaper;
    w->request = request;
    w->display_name = quoted_name(wayland_display_name());
    // libwayland's own lines on a failed connection (no XDG_RUNTIME_DIR)
    // would stand beside the one that says what to do.
    hold_connection_messages();
    w->display = wl_display_connect(nullptr);
    if (!w->display) {
        std::string tried;
        no_wayland_compositor_answers(&tried);
        fail(message::wallpaper_no_compositor, tried.c_str());
    }
    release_connection_messages();
    w->registry = wl_display_get_registry(w->display);
    wl_registry_add_listener(w->registry, &registry_listener, w);
    learn_outputs(w);
    if (!w->layer_shell)
        fail(message::wallpaper_no_layer_shell);
    if (!w->compositor)
        fail(message::wallpaper_no_global, w->display_name.c_str(), wl_compositor_interface.name);
    check_output_names(w);
    open_context(w);
    tidy_outputs(w);
    flush(w);
    return w;
}

bool wallpaper_wait_for_frame(wallpaper* w, frame_pacer* pacer)
{
    w->targets.clear();
    for (;;) {
        dispatch_pending(w);
        tidy_outputs(w);
        if (stop_requested())
            return false;
        bool any_due = std::any_of(w->outputs.begin(), w->outputs.end(),
                                   [](const wallpaper_output& o) { return due_a_frame(&o); });
        // With no surface due, only an event can make one due.
        double wait_s = any_due ? seconds_until_due(pacer, monotonic_seconds()) : -1;
        if (any_due && wait_s <= 0)
            break;
        wait_for_events(w, wait_s);
    }
    frame_started(pacer, monotonic_seconds());
    for (wallpaper_output& o : w->outputs)
        if (due_a_frame(&o))
            w->targets.push_back(&o);
    return true;
}

std::size_t wallpaper_target_count(const wallpaper* w) { return w->targets.size(); }

void wallpaper_use_target(wallpaper* w, std::size_t target)
{
    wallpaper_output* o = w->targets[target];
    if (o->needs_ack) {
        zwlr_layer_surface_v1_ack_configure(o->layer_surface, o->serial);
        o->needs_ack = false;
    }
    // The configured size is in surface-local units; the buffer holds
    // scale pixels to each, and the surface says so before its commit.
    int width = int(o->width) * o->scale, height = int(o->height) * o->scale;
    if (!o->egl_window) {
        make_egl_surface(w, o, width, height);
    } else {
        if (width != o->buffer_width || height != o->buffer_height) {
            wl_egl_window_resize(o->egl_window, width, height, 0, 0);
            o->buffer_width = width;
            o->buffer_height = height;
        }
        if (w->current != o && !eglMakeCurrent(w->egl_display, o->egl_surface, o->egl_surface, w->egl_context))
            fail(message::wallpaper_not_current, last_egl_error().c_str());
    }
    w->current = o;
    if (o->scale != o->buffer_scale && w->compositor_version >= 3) {
        wl_surface_set_buffer_scale(o->surface, o->scale);
        o->buffer_scale = o->scale;
    }
    // One context draws every output: its viewport follows the target.
    if (width != w->viewport_width || height != w->viewport_height) {
        glViewport(0, 0, width, height);
        w->viewport_width = width;
        w->viewport_height = height;
    }
}

void wallpaper_target_size(const wallpaper* w, int* width, int* height)
{
    *width = w->current ? w->current->buffer_width : 0;
    *height = w->current ? w->current->buffer_height : 0;
}

void wallpaper_target_drawn(wallpaper* w, std::size_t target)
{
    wallpaper_output* o = w->targets[target];
    // A frame drawn early, to answer a configure, leaves the callback
    // asked for before it standing: the next frame waits for that one.
    if (!o->frame_callback) {
        o->frame_callback = wl_surface_frame(o->surface);
        wl_callback_add_listener(o->frame_callback, &frame_listener, o);
    }
    o->frame_due = false;
    if (!eglSwapBuffers(w->egl_display, o->egl_surface)) {
        std::string why = last_egl_error();
        if (wl_display_get_error(w->display) != 0)
            connection_lost(w);
        fail(message::wallpaper_not_shown, quoted_name(o->name).c_str(), why.c_str());
    }
}

void wallpaper_frame_done(wallpaper* w)
{
    w->targets.clear();
    flush(w);
}

// EGL's display is left initialised, and with it the connection it draws
// through, to the process's end, as the window's and offscreen's are:
// terminating it unloads the driver, whose blocks would then be lost.
void close_wallpaper(wallpaper* w)
{
    while (!w->outputs.empty())
        destroy_output(w, &w->outputs.front());
    eglMakeCurrent(w->egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(w->egl_display, w->egl_context);
    if (w->layer_shell && w->layer_shell_version >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION)
        zwlr_layer_shell_v1_destroy(w->layer_shell);
    else if (w->layer_shell)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(w->layer_shell));
    if (w->xdg_output_manager)
        zxdg_output_manager_v1_destroy(w->xdg_output_manager);
    if (w->compositor)
        wl_compositor_destroy(w->compositor);
    wl_registry_destroy(w->registry);
    wl_display_flush(w->display);
    delete w;
}
