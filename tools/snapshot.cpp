// gyrel_snapshot: runs gyrel on the current X display for a while, saves a
// PNG of its window, then closes it as a window manager would.
//
//   gyrel_snapshot OUT.png [SECONDS [SIZE]] [-- GYREL-ARGS...]
//   gyrel_snapshot --check-display    (status 0 when an X display answers)
//
// SECONDS (default 3) counts from the window's appearance.  SIZE, when
// given, saves the curve alone: the square about the centre that holds it,
// scaled down to SIZE x SIZE pixels (the icon is made this way).  gyrel is
// started through the build's launcher, so this runs from any directory
// and a relative data-file path means what it means here.  When gyrel ends
// on its own (a start-up failure), its own output is passed on at once and
// its status is this command's.  Otherwise the exit status is gyrel's after
// the close request, or 1 when no window appeared or the PNG could not be
// written.
#include "child_process.h"
#include "x11_probe.h"

#include <X11/Xlib.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The square [x0, x0 + side) x [y0, y0 + side) of src scaled to size x
// size: each output pixel is the mean of the source area it covers,
// partly covered source pixels weighted by the part they contribute.
rgb_image scale_down(const rgb_image& src, int x0, int y0, int side, int size)
{
    rgb_image out;
    out.width = out.height = size;
    out.rgb.resize(std::size_t(size) * size * 3);
    double step = double(side) / size;
    for (int oy = 0; oy < size; ++oy)
        for (int ox = 0; ox < size; ++ox) {
            double left = x0 + ox * step, right = left + step;
            double top = y0 + oy * step, bottom = top + step;
            double sum[3] = {0, 0, 0}, area = 0;
            for (int y = int(top); y < bottom; ++y)
                for (int x = int(left); x < right; ++x) {
                    double w = (std::min(right, x + 1.0) - std::max(left, double(x)))
                             * (std::min(bottom, y + 1.0) - std::max(top, double(y)));
                    for (int c = 0; c < 3; ++c)
                        sum[c] += w * src.at(x, y)[c];
                    area += w;
                }
            for (int c = 0; c < 3; ++c)
                out.rgb[(std::size_t(oy) * size + ox) * 3 + c] = std::uint8_t(sum[c] / area + 0.5);
        }
    return out;
}

// The curve alone at size x size: the smallest square about the window's
// centre that holds every pixel unlike the background (the corner pixel),
// with a margin of a twentieth, scaled down.
rgb_image curve_picture(const rgb_image& src, int size)
{
    const std::uint8_t* bg = src.at(0, 0);
    int half = 0;
    int cx = src.width / 2, cy = src.height / 2;
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) {
            const std::uint8_t* px = src.at(x, y);
            if (std::abs(px[0] - bg[0]) + std::abs(px[1] - bg[1]) + std::abs(px[2] - bg[2]) > 9)
                half = std::max({half, std::abs(x - cx) + 1, std::abs(y - cy) + 1});
        }
    half = std::min({half + half / 10 + 1, cx, cy});
    return scale_down(src, cx - half, cy - half, 2 * half, size);
}

// Writes image to path as an 8-bit RGB PNG; false when the file cannot be
// made or written whole.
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

// Writes what gyrel wrote to the same streams; returns its exit status
// (1 when it ended by a signal).
int pass_on(const run_result& r)
{
    std::fputs(r.out.c_str(), stdout);
    std::fputs(r.err.c_str(), stderr);
    return r.exited ? r.status : 1;
}

// Waits for the window of the running gyrel p, saves its picture after
// seconds (scaled to size when size > 0) to out, and closes it; gives the
// command's exit status.
int snapshot(Display* dpy, gyrel_process& p, double seconds, int size, const std::string& out)
{
    Window w = find_window(dpy, "gyrel", p.pid, 20.0, [&] { return gyrel_running(p); });
    // The window comes before the data file is opened: a start-up failure
    // can still end the program while the picture is awaited.
    for (double waited = 0; w && waited < seconds && gyrel_running(p); waited += 0.05)
        sleep_seconds(std::min(0.05, seconds - waited));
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
    if (!img.rgb.empty() && size > 0)
        img = curve_picture(img, size);
    if (img.rgb.empty() || !write_png(img, out)) {
        pass_on(r);
        std::fprintf(stderr, "gyrel_snapshot: could not save %s\n", out.c_str());
        return 1;
    }
    std::printf("snapshot of the gyrel window saved to %s\n", out.c_str());
    return pass_on(r);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: gyrel_snapshot OUT.png [SECONDS [SIZE]] [-- GYREL-ARGS...]\n", stderr);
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
    int size = 0;
    if (i < argc && std::string(argv[i]) != "--")
        seconds = std::atof(argv[i++]);
    if (i < argc && std::string(argv[i]) != "--")
        size = std::atoi(argv[i++]);
    std::vector<std::string> args;
    if (i < argc && std::string(argv[i]) == "--")
        for (++i; i < argc; ++i)
            args.push_back(argv[i]);

    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return 1;
    // The launcher execs the program: the pid, and so the window's, stays.
    gyrel_process p = start_gyrel(launch{.args = args, .cwd = cwd, .binary = GYREL_LAUNCHER});
    Display* dpy = open_display();
    int status = snapshot(dpy, p, seconds, size, out);
    close_display(dpy);
    return status;
}
