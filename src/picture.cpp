// SPDX-License-Identifier: MIT
#include "picture.h"

#include "fail.h"

#include <png.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

std::uint8_t to_byte(float channel)
{
    return static_cast<std::uint8_t>(std::lround(channel * 255.0f));
}

// --- encoders: each writes the whole picture to fp, false on any failure ---

// libpng's own handlers print its messages; the caller says what failed, in
// one line of its own.
void png_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_warned(png_structp, png_const_charp) {}

bool write_png(std::FILE* fp, const frame_pixels& frame)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // libpng reports its failures (a short write among them) by a jump here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, png_uint_32(frame.width), png_uint_32(frame.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < frame.height; ++y)
        png_write_row(png, frame.rgb.data() + std::size_t(y) * std::size_t(frame.width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fflush(fp) == 0 && !std::ferror(fp);
}

std::uint32_t pixel_colour(const frame_pixels& frame, int x, int y)
{
    const std::uint8_t* p = &frame.rgb[(std::size_t(y) * std::size_t(frame.width) + std::size_t(x)) * 3];
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

// Whether the pixel shows something other than the clear colour; one step
// either way is the driver's rounding of 0.1 * 255.
bool is_drawn(const frame_pixels& frame, int x, int y, std::uint32_t background)
{
    std::uint32_t c = pixel_colour(frame, x, y);
    for (int shift : {16, 8, 0})
        if (std::abs(int((c >> shift) & 0xFF) - int((background >> shift) & 0xFF)) > 1)
            return true;
    return false;
}

// One square per pixel that a point lit: the pixels about where its
// position falls (x from the left, y from the top of the framebuffer) that
// show something other than the background, in their colour.  The
// rasteriser puts a point in the pixel of its position or, where its
// rounding of the position differs from ours, in a neighbour: taking the
// lit pixels among the nine makes the squares the window's own points.
// The squares of one colour form one path, in the order the points were
// drawn.
bool write_svg(std::FILE* fp, const frame_pixels& frame, const graph* g)
{
    const int w = frame.width, h = frame.height;
    const std::uint32_t background = std::uint32_t(to_byte(clear_colour.r)) << 16
                                   | std::uint32_t(to_byte(clear_colour.g)) << 8 | to_byte(clear_colour.b);
    std::vector<bool> done(std::size_t(w) * std::size_t(h), false);
    std::vector<std::pair<std::uint32_t, std::string>> paths;  // colour, path data
    for (std::uint32_t i = 0; i < g->n_points; ++i) {
        // The viewport's mapping of normalized device coordinates, y up.
        double xw = (double(g->points[i].position.x) + 1.0) * 0.5 * w;
        double yw = (double(g->points[i].position.y) + 1.0) * 0.5 * h;
        if (!(xw >= -1.0 && xw < w + 1.0 && yw >= -1.0 && yw < h + 1.0))
            continue;
        int px = int(std::floor(xw)), py = h - 1 - int(std::floor(yw));
        for (int y = std::max(py - 1, 0); y <= std::min(py + 1, h - 1); ++y)
            for (int x = std::max(px - 1, 0); x <= std::min(px + 1, w - 1); ++x) {
                std::size_t at = std::size_t(y) * std::size_t(w) + std::size_t(x);
                if (done[at] || !is_drawn(frame, x, y, background))
                    continue;
                done[at] = true;
                std::uint32_t colour = pixel_colour(frame, x, y);
                auto it = paths.begin();
                while (it != paths.end() && it->first != colour)
                    ++it;
                if (it == paths.end())
                    it = paths.insert(paths.end(), {colour, std::string()});
                char square[48];
                std::snprintf(square, sizeof square, "M%d %dh1v1h-1z", x, y);
                it->second += square;
            }
    }
    std::fprintf(fp,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\""
                 " shape-rendering=\"crispEdges\">\n"
                 "<rect width=\"%d\" height=\"%d\" fill=\"#%06x\"/>\n",
                 w, h, w, h, w, h, unsigned(background));
    for (const auto& [colour, d] : paths)
        std::fprintf(fp, "<path fill=\"#%06x\" d=\"%s\"/>\n", unsigned(colour), d.c_str());
    std::fputs("</svg>\n", fp);
    return std::fflush(fp) == 0 && !std::ferror(fp);
}

bool write_picture(std::FILE* fp, picture_format format, const frame_pixels& frame, const graph* g)
{
    return format == picture_format::png ? write_png(fp, frame) : write_svg(fp, frame, g);
}

// --- where a picture goes ---------------------------------------------------

std::string directory_of(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name_of(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new, empty temporary file in the directory dir_fd, named after base
// and hidden; -1 with errno set when none can be made there.  The name
// keeps to 200 bytes of base, so that it fits wherever base does.
int make_temporary(int dir_fd, const std::string& base, std::string* temporary)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%d.%u", int(getpid()), counter++);
        *temporary = "." + base.substr(0, 200) + suffix;
        int fd = openat(dir_fd, temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// A file-size limit (ulimit -f) makes a write fail like a full disk,
// rather than end the process half-way through a file.
void survive_file_size_limit() { std::signal(SIGXFSZ, SIG_IGN); }

[[noreturn]] void snapshot_failed(const snapshot_target& t, int error)
{
    fail("gyrel: cannot save snapshot %s: %s\n", quoted_name(t.name).c_str(), std::strerror(error));
}

// The mode a new file gets from the process's umask.  Reading the umask
// sets it for a moment: done at start-up, before any other thread runs.
mode_t new_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

[[noreturn]] void no_longer_regular(const snapshot_target& t)
{
    fail("gyrel: cannot save snapshot %s: it is no longer a regular file\n", quoted_name(t.name).c_str());
}

// Writes the picture to fd (which this takes over) and closes it; false
// with *error set when any step fails.
bool write_and_close(int fd, picture_format format, const frame_pixels& frame, const graph* g, bool sync,
                     int* error)
{
    std::FILE* fp = fdopen(fd, "wb");
    if (!fp) {
        *error = errno;
        close(fd);
        return false;
    }
    errno = 0;
    bool written = write_picture(fp, format, frame, g) && (!sync || fsync(fd) == 0);
    *error = errno != 0 ? errno : EIO;
    if (std::fclose(fp) != 0 && written) {
        written = false;
        *error = errno;
    }
    return written;
}

}  // namespace

frame_pixels read_frame(GLFWwindow* window)
{
    frame_pixels frame;
    glfwGetFramebufferSize(window, &frame.width, &frame.height);
    std::size_t n = std::size_t(frame.width) * std::size_t(frame.height);
    std::vector<std::uint8_t> rgba(n * 4);
    // Four bytes a pixel: every row is aligned whatever the width.
    if (n > 0)
        glReadPixels(0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    frame.rgb.resize(n * 3);
    // GL's row 0 is the bottom one.
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const std::uint8_t* from = &rgba[(std::size_t(frame.height - 1 - y) * std::size_t(frame.width) + std::size_t(x)) * 4];
            std::uint8_t* to = &frame.rgb[(std::size_t(y) * std::size_t(frame.width) + std::size_t(x)) * 3];
            to[0] = from[0], to[1] = from[1], to[2] = from[2];
        }
    return frame;
}

snapshot_target prepare_snapshot(const char* name)
{
    survive_file_size_limit();
    snapshot_target t;
    t.name = name;
    std::string base = base_name_of(t.name);
    std::size_t dot = base.rfind('.');
    std::string extension = dot == std::string::npos ? "" : base.substr(dot + 1);
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "png")
        t.format = picture_format::png;
    else if (extension == "svg")
        t.format = picture_format::svg;
    else
        fail("gyrel: cannot save snapshot %s: its name must end in .png or .svg\n", quoted_name(t.name).c_str());

    std::string path = name;
    struct stat st{};
    if (lstat(name, &st) == 0 && S_ISLNK(st.st_mode)) {
        // A link is kept: what it names is written, or replaced.
        char* target = realpath(name, nullptr);
        if (!target)
            snapshot_failed(t, errno);
        path = target;
        std::free(target);
    }
    t.dir_fd = open(directory_of(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (t.dir_fd < 0)
        snapshot_failed(t, errno);
    t.base = base_name_of(path);
    t.new_mode = new_file_mode();
    if (fstatat(t.dir_fd, t.base.c_str(), &st, 0) == 0) {
        if (S_ISDIR(st.st_mode))
            snapshot_failed(t, EISDIR);
        t.replace = S_ISREG(st.st_mode);
        if (!t.replace) {
            if (faccessat(t.dir_fd, t.base.c_str(), W_OK, 0) != 0)
                snapshot_failed(t, errno);
            return t;
        }
    } else if (errno != ENOENT) {
        snapshot_failed(t, errno);
    }
    // Making the temporary file now says at once whether one can be made
    // there (no permission, a read-only file system).
    std::string temporary;
    int fd = make_temporary(t.dir_fd, t.base, &temporary);
    if (fd < 0)
        snapshot_failed(t, errno);
    close(fd);
    unlinkat(t.dir_fd, temporary.c_str(), 0);
    return t;
}

void save_snapshot(snapshot_target* t, GLFWwindow* window, const graph* g)
{
    frame_pixels frame = read_frame(window);
    int error = 0;
    if (!t->replace) {
        // A device or a FIFO: written in place; a FIFO without a reader
        // refuses at once rather than waits.
        int fd = openat(t->dir_fd, t->base.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            error = errno;
            if (fd >= 0)
                close(fd);
            snapshot_failed(*t, error);
        }
        if (!write_and_close(fd, t->format, frame, g, false, &error))
            snapshot_failed(*t, error);
        t->saved = true;
        return;
    }

    std::string temporary;
    int fd = make_temporary(t->dir_fd, t->base, &temporary);
    if (fd < 0)
        snapshot_failed(*t, errno);
    // An old file's permissions are kept, without set-id bits.
    struct stat st{};
    bool old = fstatat(t->dir_fd, t->base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    mode_t mode = old ? st.st_mode & 0777 : mode_t(t->new_mode);
    bool written = fchmod(fd, mode) == 0 || (error = errno, false);
    written = written ? write_and_close(fd, t->format, frame, g, true, &error) : (close(fd), false);
    // What stood under the name at start-up was a regular file or nothing;
    // a device, FIFO or link put there since is never replaced.
    if (written && fstatat(t->dir_fd, t->base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
        unlinkat(t->dir_fd, temporary.c_str(), 0);
        no_longer_regular(*t);
    }
    if (written && renameat(t->dir_fd, temporary.c_str(), t->dir_fd, t->base.c_str()) != 0)
        written = false, error = errno;
    if (!written) {
        unlinkat(t->dir_fd, temporary.c_str(), 0);
        snapshot_failed(*t, error);
    }
    t->saved = true;
}

void save_frame_in(int dir_fd, GLFWwindow* window)
{
    if (dir_fd < 0 && dir_fd != AT_FDCWD) {
        warn("gyrel: cannot save the frame: the directory gyrel was started in cannot be reached\n");
        return;
    }
    survive_file_size_limit();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[32] = "";
    if (localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string base = std::string("gyrel-") + stamp;
    std::string name;
    int fd = -1;
    for (int n = 1; fd < 0 && n <= 1000; ++n) {
        name = base;
        if (n > 1)
            name.append("-").append(std::to_string(n));
        name.append(".png");
        fd = openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        warn("gyrel: cannot save the frame as %s: %s\n", quoted_name(name).c_str(), std::strerror(errno));
        return;
    }
    int error = 0;
    bool written = write_and_close(fd, picture_format::png, read_frame(window), nullptr, false, &error);
    if (!written) {
        unlinkat(dir_fd, name.c_str(), 0);
        warn("gyrel: cannot save the frame as %s: %s\n", quoted_name(name).c_str(), std::strerror(error));
        return;
    }
    // The directory's path, as the system knows it, for the user; a path
    // that holds control characters is escaped, to stay one line.
    std::error_code error_code;
    std::filesystem::path dir = std::filesystem::read_symlink(
        dir_fd == AT_FDCWD ? "/proc/self/cwd" : "/proc/self/fd/" + std::to_string(dir_fd), error_code);
    std::printf("%s\n", escaped(error_code ? name : (dir / name).string()).c_str());
    flush_output();
}
