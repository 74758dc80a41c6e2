// gyrel_snapshot: runs gyrel on the current X display for a while, saves a
// PNG of its window, then closes it as a window manager would.
//
//   gyrel_snapshot OUT.png [SECONDS] [-- GYREL-ARGS...]
//   gyrel_snapshot --check-display    (status 0 when an X display answers)
//
// Run from the directory that holds shaders/.  Exit status: gyrel's own, or
// 1 when the window never appeared or the PNG could not be written.
#include "x11_probe.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: gyrel_snapshot OUT.png [SECONDS] [-- GYREL-ARGS...]\n", stderr);
        return 2;
    }
    std::string out = argv[1];
    if (out == "--check-display") {
        Display* dpy = XOpenDisplay(nullptr);
        if (dpy)
            XCloseDisplay(dpy);
        return dpy ? 0 : 1;
    }
    double seconds = 3.0;
    int i = 2;
    if (i < argc && std::string(argv[i]) != "--")
        seconds = std::atof(argv[i++]);
    std::vector<std::string> args;
    if (i < argc && std::string(argv[i]) == "--")
        for (++i; i < argc; ++i)
            args.push_back(argv[i]);

    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return 1;
    gyrel_process p = start_gyrel(args, cwd);
    Display* dpy = open_display();
    Window w = find_window(dpy, "gyrel", p.pid, 20.0);
    if (!w) {
        run_result r = gyrel_running(p) ? kill_gyrel(p) : wait_gyrel(p, 1.0);
        std::fprintf(stderr, "gyrel_snapshot: no gyrel window appeared\n%s%s", r.out.c_str(), r.err.c_str());
        return 1;
    }
    sleep_seconds(seconds);
    rgb_image img = read_window(dpy, w);
    send_close_request(dpy, w);
    run_result r = wait_gyrel(p, 10.0);
    std::fputs(r.out.c_str(), stdout);
    std::fputs(r.err.c_str(), stderr);
    if (img.rgb.empty() || !write_png(img, out)) {
        std::fprintf(stderr, "gyrel_snapshot: could not save %s\n", out.c_str());
        return 1;
    }
    std::printf("snapshot of the gyrel window saved to %s\n", out.c_str());
    if (r.timed_out) {
        std::fputs("gyrel_snapshot: gyrel did not end after the close request\n", stderr);
        return 1;
    }
    return r.exited ? r.status : 1;
}
