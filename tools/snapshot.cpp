// gyrel_snapshot: runs gyrel on the current X display for a while, saves a
// PNG of its window, then closes it as a window manager would.
//
//   gyrel_snapshot OUT.png [SECONDS] [-- GYREL-ARGS...]
//   gyrel_snapshot --check-display    (status 0 when an X display answers)
//
// gyrel runs through the build tree's launcher, so a data-file path means
// what it means in the directory this is started from.  When gyrel ends on
// its own (a start-up failure), its own output is passed on at once and its
// status is this command's.  Otherwise the exit status is gyrel's after the
// close request, or 1 when no window appeared or the PNG could not be
// written.
#include "x11_probe.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// Writes what gyrel wrote to the same streams; returns its exit status
// (1 when it ended by a signal).
static int pass_on(const run_result& r)
{
    std::fputs(r.out.c_str(), stdout);
    std::fputs(r.err.c_str(), stderr);
    return r.exited ? r.status : 1;
}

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
    gyrel_process p = start_gyrel(args, cwd, {}, 0, GYREL_LAUNCHER);
    Display* dpy = open_display();
    Window w = find_window(dpy, "gyrel", p.pid, 20.0);
    if (w)
        sleep_seconds(seconds);
    if (!gyrel_running(p))
        return pass_on(wait_gyrel(p, 1.0));
    if (!w) {
        run_result r = kill_gyrel(p);
        std::fprintf(stderr, "gyrel_snapshot: no gyrel window appeared\n%s%s", r.out.c_str(), r.err.c_str());
        return 1;
    }
    rgb_image img = read_window(dpy, w);
    send_close_request(dpy, w);
    run_result r = wait_gyrel(p, 10.0);
    if (r.timed_out) {
        pass_on(r);
        std::fputs("gyrel_snapshot: gyrel did not end after the close request\n", stderr);
        return 1;
    }
    if (img.rgb.empty() || !write_png(img, out)) {
        pass_on(r);
        std::fprintf(stderr, "gyrel_snapshot: could not save %s\n", out.c_str());
        return 1;
    }
    std::printf("snapshot of the gyrel window saved to %s\n", out.c_str());
    return pass_on(r);
}
