// SPDX-License-Identifier: MIT
#include "x11_probe.h"

#include <X11/Xlib.h>

#include <X11/Xatom.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

// Errors from requests on a window that has just gone away are expected
// while probing programs that exit (others' windows included); they must
// not end the program that probes.
static int ignore_x_error(Display*, XErrorEvent*) { return 0; }

Display* open_display(const std::string& name)
{
    XSetErrorHandler(ignore_x_error);
    Display* dpy = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (!dpy) {
        std::fprintf(stderr, "x11_probe: cannot open display '%s'\n",
                     !name.empty() ? name.c_str() : std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        std::abort();
    }
    return dpy;
}

void close_display(Display* dpy)
{
    if (dpy)
        XCloseDisplay(dpy);
}

void keep_windows_after_close(Display* dpy)
{
    XSetCloseDownMode(dpy, RetainPermanent);
}

std::string window_title(Display* dpy, Window w)
{
    char* name = nullptr;
    std::string title;
    if (XFetchName(dpy, w, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

static long window_pid(Display* dpy, Window w)
{
    Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(dpy, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data)
            == Success
        && data && n == 1)
        pid = *reinterpret_cast<long*>(data);
    if (data)
        XFree(data);
    return pid;
}

// The first viewable top-level window that is_wanted accepts, within
// timeout_s, redirected; 0 when none or once owner_running answers false.
static Window find_top_level(Display* dpy, double timeout_s, const std::function<bool()>& owner_running,
                             const std::function<bool(Window)>& is_wanted)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!owner_running())
            return 0;
        Window root_ret, parent;
        Window* children = nullptr;
        unsigned int n = 0;
        XSync(dpy, False);
        if (XQueryTree(dpy, DefaultRootWindow(dpy), &root_ret, &parent, &children, &n)) {
            Window found = 0;
            for (unsigned int i = 0; i < n && !found; ++i) {
                XWindowAttributes attr;
                if (XGetWindowAttributes(dpy, children[i], &attr) && attr.map_state == IsViewable
                    && is_wanted(children[i]))
                    found = children[i];
            }
            if (children)
                XFree(children);
            if (found) {
                // Windows of tests running side by side overlap on the one
                // screen; redirected, each keeps its own pixels off-screen.
                XCompositeRedirectWindow(dpy, found, CompositeRedirectAutomatic);
                XSync(dpy, False);
                return found;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

Window find_window(Display* dpy, const std::string& title, pid_t pid, double timeout_s,
                   const std::function<bool()>& owner_running)
{
    return find_top_level(dpy, timeout_s, owner_running, [&](Window w) {
        // GLFW sets _NET_WM_PID before it maps the window.  A pid that
        // cannot be read belongs to a window that is going away (another
        // test's), never to the one looked for.
        return window_title(dpy, w) == title && (pid <= 0 || window_pid(dpy, w) == pid);
    });
}

Window find_window_of_class(Display* dpy, const std::string& res_class, double timeout_s,
                            const std::function<bool()>& owner_running)
{
    return find_top_level(dpy, timeout_s, owner_running, [&](Window w) {
        XClassHint hint{};
        if (!XGetClassHint(dpy, w, &hint))
            return false;
        bool wanted = hint.res_class && res_class == hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
        return wanted;
    });
}

void window_size(Display* dpy, Window w, int* width, int* height)
{
    XWindowAttributes attr{};
    if (XGetWindowAttributes(dpy, w, &attr)) {
        *width = attr.width;
        *height = attr.height;
    } else {
        *width = *height = 0;
    }
}

Window root_window(Display* dpy)
{
    return DefaultRootWindow(dpy);
}

void screen_size(Display* dpy, int* width, int* height)
{
    *width = DisplayWidth(dpy, DefaultScreen(dpy));
    *height = DisplayHeight(dpy, DefaultScreen(dpy));
}

rgb_image read_window(Display* dpy, Window w)
{
    rgb_image img;
    int width = 0, height = 0;
    window_size(dpy, w, &width, &height);
    if (width <= 0 || height <= 0)
        return img;
    // Redirected (see find_window), the window reads back what it drew,
    // whatever covers it on the screen.
    XImage* xi = XGetImage(dpy, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!xi)
        return img;
    img.width = width;
    img.height = height;
    img.rgb.resize(std::size_t(width) * height * 3);
    // A visual without colour masks (PseudoColor, a screen of 8 bits)
    // gives the pixel's colour-map index in every channel.
    auto channel = [](unsigned long px, unsigned long mask) {
        return std::uint8_t(mask ? (px & mask) >> __builtin_ctzl(mask) : px);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned long px = XGetPixel(xi, x, y);
            std::uint8_t* o = &img.rgb[(std::size_t(y) * width + x) * 3];
            o[0] = channel(px, xi->red_mask);
            o[1] = channel(px, xi->green_mask);
            o[2] = channel(px, xi->blue_mask);
        }
    XDestroyImage(xi);
    return img;
}

void resize_window(Display* dpy, Window w, int width, int height)
{
    XResizeWindow(dpy, w, unsigned(width), unsigned(height));
    XSync(dpy, False);
}

void send_close_request(Display* dpy, Window w)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XSync(dpy, False);
}

void destroy_window(Display* dpy, Window w)
{
    XDestroyWindow(dpy, w);
    XSync(dpy, False);
}

Window make_window(Display* dpy, int width, int height, host_visual visual, int x, int y)
{
    int screen = DefaultScreen(dpy);
    Window root = RootWindow(dpy, screen);
    Window w = 0;
    if (visual == host_visual::input_only) {
        w = XCreateWindow(dpy, root, x, y, unsigned(width), unsigned(height), 0, 0, InputOnly, CopyFromParent, 0,
                          nullptr);
    } else {
        XVisualInfo info{};
        info.visual = DefaultVisual(dpy, screen);
        info.depth = DefaultDepth(dpy, screen);
        if (visual == host_visual::direct_colour && !XMatchVisualInfo(dpy, screen, 24, DirectColor, &info))
            return 0;
        XSetWindowAttributes attributes{};
        attributes.colormap = XCreateColormap(dpy, root, info.visual, AllocNone);
        attributes.background_pixel = 0;
        attributes.border_pixel = 0;
        w = XCreateWindow(dpy, root, x, y, unsigned(width), unsigned(height), 0, info.depth, InputOutput,
                          info.visual, CWColormap | CWBackPixel | CWBorderPixel, &attributes);
    }
    // Placed where asked, as a screensaver's window is, whatever a window
    // manager would choose.
    XSetWindowAttributes override{};
    override.override_redirect = True;
    XChangeWindowAttributes(dpy, w, CWOverrideRedirect, &override);
    map_window(dpy, w);
    return w;
}

void map_window(Display* dpy, Window w)
{
    XMapRaised(dpy, w);
    XSync(dpy, False);
}

void unmap_window(Display* dpy, Window w)
{
    XUnmapWindow(dpy, w);
    XSync(dpy, False);
}

void raise_window(Display* dpy, Window w)
{
    XRaiseWindow(dpy, w);
    XSync(dpy, False);
}

void move_window(Display* dpy, Window w, int x, int y)
{
    XMoveWindow(dpy, w, x, y);
    XSync(dpy, False);
}

void window_position(Display* dpy, Window w, int* x, int* y)
{
    Window child = 0;
    *x = *y = 0;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, x, y, &child);
}

bool send_key(Display* dpy, Window w, const std::string& keysym, int repeats)
{
    KeySym sym = XStringToKeysym(keysym.c_str());
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
    if (code == 0)
        return false;
    // Sent to the window rather than typed through the server's input
    // (XTest), so that it reaches this window whatever has the focus among
    // the windows of tests running side by side.
    std::vector<int> types(std::size_t(1 + repeats), KeyPress);
    types.push_back(KeyRelease);
    for (int type : types) {
        XEvent ev{};
        ev.xkey.type = type;
        ev.xkey.display = dpy;
        ev.xkey.window = w;
        ev.xkey.root = DefaultRootWindow(dpy);
        ev.xkey.subwindow = 0;
        ev.xkey.time = CurrentTime;
        ev.xkey.x = ev.xkey.y = 1;
        ev.xkey.x_root = ev.xkey.y_root = 1;
        ev.xkey.state = 0;
        ev.xkey.keycode = code;
        ev.xkey.same_screen = True;
        XSendEvent(dpy, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
    }
    XSync(dpy, False);
    return true;
}

void focus_window(Display* dpy, Window w)
{
    XSetInputFocus(dpy, w, RevertToPointerRoot, CurrentTime);
    // Where the window had the focus already but was told it lost it (a
    // focus that went to the pointer's window and came back), setting it
    // again changes nothing and tells it nothing: it is told once more.
    XEvent ev{};
    ev.xfocus.type = FocusIn;
    ev.xfocus.display = dpy;
    ev.xfocus.window = w;
    ev.xfocus.mode = NotifyNormal;
    ev.xfocus.detail = NotifyNonlinear;
    XSendEvent(dpy, w, False, FocusChangeMask, &ev);
    // The server follows a FocusIn with the keys held down, for a window
    // that asks for them, and a nested Weston counts on it: a FocusIn
    // followed by anything else stops it on an assertion.  None is held.
    XEvent keys{};
    keys.xkeymap.type = KeymapNotify;
    keys.xkeymap.display = dpy;
    keys.xkeymap.window = w;
    XSendEvent(dpy, w, False, KeymapStateMask, &keys);
    XSync(dpy, False);
}
