#include "x11_probe.h"

#include <X11/Xlib.h>

#include <X11/Xatom.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef GYREL_BINARY
#error "GYREL_BINARY must name the built program"
#endif

std::string gyrel_binary() { return GYREL_BINARY; }
std::string source_dir() { return GYREL_SOURCE_DIR; }

void sleep_seconds(double s)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

static std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

gyrel_process start_gyrel(const std::vector<std::string>& args, const std::string& cwd,
                          const std::vector<std::string>& env_changes, unsigned run_as_uid,
                          const std::string& binary, int stdin_fd)
{
    gyrel_process p;
    char out_tmpl[] = "/tmp/gyrel-out-XXXXXX";
    char err_tmpl[] = "/tmp/gyrel-err-XXXXXX";
    int out_fd = mkstemp(out_tmpl);
    int err_fd = mkstemp(err_tmpl);
    if (out_fd < 0 || err_fd < 0) {
        std::perror("mkstemp");
        std::abort();
    }
    p.out_path = out_tmpl;
    p.err_path = err_tmpl;

    std::vector<std::string> argv_s{binary.empty() ? gyrel_binary() : binary};
    argv_s.insert(argv_s.end(), args.begin(), args.end());

    p.pid = fork();
    if (p.pid == 0) {
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        dup2(stdin_fd >= 0 ? stdin_fd : open("/dev/null", O_RDONLY), 0);
        if (run_as_uid != 0 && (setgroups(0, nullptr) != 0 || setgid(run_as_uid) != 0 || setuid(run_as_uid) != 0)) {
            std::fprintf(stderr, "x11_probe: cannot become uid %u: %s\n", run_as_uid, std::strerror(errno));
            _exit(125);
        }
        if (chdir(cwd.c_str()) != 0) {
            std::fprintf(stderr, "x11_probe: cannot enter %s: %s\n", cwd.c_str(), std::strerror(errno));
            _exit(126);
        }
        // The program starts with the three standard streams alone, as from
        // a shell: none of this process's files or X connections.
        if (close_range(3, ~0u, 0) != 0)
            for (int fd = 3, n = int(sysconf(_SC_OPEN_MAX)); fd < n; ++fd)
                close(fd);
        for (const std::string& e : env_changes) {
            std::size_t eq = e.find('=');
            if (eq == std::string::npos)
                unsetenv(e.c_str());
            else
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        std::vector<char*> argv;
        for (std::string& a : argv_s)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Said on the program's standard error, where the test looks.
        std::fprintf(stderr, "x11_probe: cannot run %s as uid %u: %s\n", argv[0], unsigned(getuid()),
                     std::strerror(errno));
        _exit(127);
    }
    close(out_fd);
    close(err_fd);
    return p;
}

static run_result collect(gyrel_process& p, int wstatus)
{
    run_result r;
    r.exited = WIFEXITED(wstatus);
    if (r.exited)
        r.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) {
        r.signal = WTERMSIG(wstatus);
        r.core_dumped = WCOREDUMP(wstatus);
    }
    r.out = slurp(p.out_path);
    r.err = slurp(p.err_path);
    unlink(p.out_path.c_str());
    unlink(p.err_path.c_str());
    p.pid = -1;
    return r;
}

// Whether pid is a child of this process that has not ended yet (running),
// or one that has ended and waits to be collected (ended).  WNOWAIT leaves
// an ended child to be collected by wait_gyrel.
static bool child_state(pid_t pid, bool* ended)
{
    siginfo_t info{};
    if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    *ended = info.si_pid == pid;
    return true;
}

bool gyrel_running(const gyrel_process& p)
{
    bool ended = false;
    return p.pid > 0 && child_state(p.pid, &ended) && !ended;
}

run_result wait_gyrel(gyrel_process& p, double timeout_s)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    int wstatus = 0;
    while (true) {
        pid_t r = waitpid(p.pid, &wstatus, WNOHANG);
        if (r == p.pid)
            return collect(p, wstatus);
        if (std::chrono::steady_clock::now() > deadline)
            break;
        sleep_seconds(0.01);
    }
    // A hang is worth its stacks: gdb, where it is installed, reads them
    // before the process is killed.
    std::string stacks;
    std::string gdb = "gdb -p " + std::to_string(p.pid) + " -batch -ex 'thread apply all bt' 2>&1";
    if (access("/usr/bin/gdb", X_OK) == 0)
        if (std::FILE* f = popen(gdb.c_str(), "r")) {
            char buf[4096];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                stacks.append(buf, n);
            pclose(f);
        }
    kill(p.pid, SIGKILL);
    waitpid(p.pid, &wstatus, 0);
    run_result r = collect(p, wstatus);
    r.timed_out = true;
    r.stacks = stacks;
    return r;
}

run_result kill_gyrel(gyrel_process& p)
{
    if (p.pid <= 0)
        return {};
    kill(p.pid, SIGKILL);
    int wstatus = 0;
    waitpid(p.pid, &wstatus, 0);
    return collect(p, wstatus);
}

// Errors from requests on a window that has just gone away are expected
// while probing programs that exit (others' windows included); they must not end the test process.
static int ignore_x_error(Display*, XErrorEvent*) { return 0; }

Display* open_display()
{
    XSetErrorHandler(ignore_x_error);
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "x11_probe: cannot open display '%s'\n",
                     std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        std::abort();
    }
    return dpy;
}

void close_display(Display* dpy)
{
    if (dpy)
        XCloseDisplay(dpy);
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

Window find_window(Display* dpy, const std::string& title, pid_t pid, double timeout_s)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (std::chrono::steady_clock::now() < deadline) {
        // A program that failed at start-up will show no window: waiting
        // out the timeout would only hide its message.
        bool ended = false;
        if (pid > 0 && child_state(pid, &ended) && ended)
            return 0;
        Window root_ret, parent;
        Window* children = nullptr;
        unsigned int n = 0;
        XSync(dpy, False);
        if (XQueryTree(dpy, DefaultRootWindow(dpy), &root_ret, &parent, &children, &n)) {
            Window found = 0;
            for (unsigned int i = 0; i < n && !found; ++i) {
                XWindowAttributes attr;
                if (!XGetWindowAttributes(dpy, children[i], &attr) || attr.map_state != IsViewable)
                    continue;
                if (window_title(dpy, children[i]) != title)
                    continue;
                // GLFW sets _NET_WM_PID before it maps the window.  A pid
                // that cannot be read belongs to a window that is going
                // away (another test's), never to the one looked for.
                if (pid <= 0 || window_pid(dpy, children[i]) == pid)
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
        sleep_seconds(0.05);
    }
    return 0;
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
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned long px = XGetPixel(xi, x, y);
            std::uint8_t* o = &img.rgb[(std::size_t(y) * width + x) * 3];
            o[0] = std::uint8_t((px & xi->red_mask) >> __builtin_ctzl(xi->red_mask));
            o[1] = std::uint8_t((px & xi->green_mask) >> __builtin_ctzl(xi->green_mask));
            o[2] = std::uint8_t((px & xi->blue_mask) >> __builtin_ctzl(xi->blue_mask));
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

bool send_key(Display* dpy, Window w, const std::string& keysym)
{
    KeySym sym = XStringToKeysym(keysym.c_str());
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
    if (code == 0)
        return false;
    // Sent to the window rather than typed through the server's input
    // (XTest), so that it reaches this window whatever has the focus among
    // the windows of tests running side by side.
    for (int type : {KeyPress, KeyRelease}) {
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

bool write_png(const rgb_image& image, const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.rgb.data() + std::size_t(y) * image.width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}
