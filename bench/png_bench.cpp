// SPDX-License-Identifier: MIT
// png_bench: libpng's settings for the program's own frames, time against
// size, and what a PNG snapshot costs.
//
//   build/bench/png_bench [REPEATS]       (default 15; a third at 2400 x 2400)
//
// Run on an X display (scripts/bench starts a virtual one).  The frames
// are drawn by the program's own passes into a framebuffer of 600 x 600
// and of 2400 x 2400 and read back as a snapshot reads them:
//  - first: the first frame, the starting shape;
//  - star:  the constant shape of a data file of bytes 1, 1, 1;
//  - cloud: the dense one of the bytes "a7Q".
// Each setting encodes each frame into memory (the encoder alone, as
// write_png does it, but for the png_set_* calls), the settings taking
// turns so that each sees the machine as the others do; every encoding is
// decoded again and must give the frame's pixels.  Then the program's own
// write_png on the same frames, and the whole PNG snapshot (read back,
// encoded, written beside its name, synced, placed) at both sizes.
#include "colour.h"
#include "encode.h"
#include "gl_context.h"
#include "frame.h"
#include "gyrel.h"
#include "picture.h"
#include "programs.h"
#include "recipe.h"
#include "shader.h"
#include "tables.h"
#include "timing.h"
#include "vector_lib.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct setting {
    const char* name;
    int filters;   // PNG_FILTER_* mask; -1: libpng's default choice
    int level;     // zlib level; -1: libpng's default (6)
    int strategy;  // zlib strategy; -1: libpng's default
};

const setting settings[] = {
    {"libpng's default (adaptive filters, level 6)", -1, -1, -1},
    {"adaptive filters, level 1", -1, 1, -1},
    {"adaptive filters, Z_RLE", -1, -1, Z_RLE},
    {"no filter, level 1", PNG_FILTER_NONE, 1, -1},
    {"no filter, level 6", PNG_FILTER_NONE, -1, -1},
    {"no filter, Z_RLE", PNG_FILTER_NONE, -1, Z_RLE},
    {"no filter, Z_HUFFMAN_ONLY", PNG_FILTER_NONE, -1, Z_HUFFMAN_ONLY},
    {"sub, Z_RLE", PNG_FILTER_SUB, -1, Z_RLE},
    {"up, Z_RLE", PNG_FILTER_UP, -1, Z_RLE},
    {"up, level 1", PNG_FILTER_UP, 1, -1},
    {"paeth, Z_RLE", PNG_FILTER_PAETH, -1, Z_RLE},
};

void png_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The frame encoded with setting s, into memory.
std::string encode(const frame_pixels& frame, const setting& s)
{
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* fp = open_memstream(&data, &size);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
        std::abort();
    png_init_io(png, fp);
    if (s.filters >= 0)
        png_set_filter(png, PNG_FILTER_TYPE_BASE, s.filters);
    if (s.level >= 0)
        png_set_compression_level(png, s.level);
    if (s.strategy >= 0)
        png_set_compression_strategy(png, s.strategy);
    png_set_IHDR(png, info, png_uint_32(frame.width), png_uint_32(frame.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < frame.height; ++y)
        png_write_row(png, frame.rgb.data() + std::size_t(y) * std::size_t(frame.width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(fp);
    std::string bytes(data, size);
    std::free(data);
    return bytes;
}

// Whether the PNG decodes to the frame's pixels, to the bit.
bool holds_frame(const std::string& bytes, const frame_pixels& frame)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    bool read = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
    return read && int(image.width) == frame.width && int(image.height) == frame.height && rgb == frame.rgb;
}

// The program's own encoder, into memory: in the strips it chooses (0), or
// in strips strips.
std::string program_encode(const frame_pixels& frame, int strips = 0)
{
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* fp = open_memstream(&data, &size);
    if (!(strips > 0 ? write_png_in_strips(fp, frame, picture_notes{}, strips) : write_png(fp, frame, picture_notes{})))
        std::abort();
    std::fclose(fp);
    std::string bytes(data, size);
    std::free(data);
    return bytes;
}

struct shape {
    const char* name;
    bool from_bytes;        // false: the starting shape
    std::int8_t bytes[3];   // the data file's triple, as the program reads it
};

const shape shapes[] = {{"first", false, {}}, {"star", true, {1, 1, 1}}, {"cloud", true, {'a', '7', 'Q'}}};

// The shape's parameters, set as the program's file-driven update sets them.
void set_shape(graph* g, const shape& s)
{
    if (!s.from_bytes)
        return;
    g->e_r = sinv(float(s.bytes[0])) * 0.5f;
    g->i_r = cosv(float(s.bytes[1])) * 0.5f;
    g->d = (sinv(float(s.bytes[2])) * cosv(float(s.bytes[2]))) * 0.5f;
}

// The program's frame of shape s, drawn into the framebuffer now bound.
void draw_shape(const programs& p, const shape& s)
{
    graph g{};
    create_graph(&g);
    init_point_vertex_data(&g);
    set_shape(&g, s);
    GLuint ssbo = create_points_ssbo(&g);
    glClearColor(clear_colour.r, clear_colour.g, clear_colour.b, clear_colour.a);
    glClear(GL_COLOR_BUFFER_BIT);
    calculate_points(&g, p.compute, ssbo);
    draw_gyrel_points(&g, p.draw);
    glDeleteBuffers(1, &ssbo);
    release_graph(&g);
}

struct snapshot_cost {
    double whole_ms;      // read back, encoded, written, synced, placed
    double read_back_ms;  // of which the read-back
};

struct sized_frame {
    std::string name;
    int size;
    frame_pixels pixels;
    snapshot_cost snapshot;  // of the frame, by the program's own code
};

// A framebuffer of size x size, bound, with the viewport over it.
GLuint bind_framebuffer(int size)
{
    GLuint fbo = 0, colour = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size, size);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        std::abort();
    glViewport(0, 0, size, size);
    return fbo;
}

// The whole PNG snapshot of what the bound framebuffer holds, as the
// program saves one: read back, encoded, written beside its name, synced,
// placed; and the read-back alone.  Medians over repeats.
snapshot_cost snapshot_ms(int size, const std::string& dir, int repeats, const graph* g)
{
    std::vector<double> whole, read_back;
    for (int i = 0; i < repeats; ++i) {
        snapshot shot = prepare_snapshot((dir + "/frame.png").c_str(), 0);
        auto t0 = clock_type::now();
        save_snapshot(&shot, read_frame(size, size), g,
                      notes_for(frame_origin{}, options{}, size, size, file_format::png));
        whole.push_back(ms_since(t0));
        t0 = clock_type::now();
        frame_pixels read = read_frame(size, size);
        read_back.push_back(ms_since(t0));
    }
    return {median(whole), median(read_back)};
}

}  // namespace

int main(int argc, char** argv)
{
    int repeats = argc >= 2 ? std::atoi(argv[1]) : 15;
    if (repeats <= 0)
        repeats = 15;
    shared_window();
    if (chdir(GYREL_SOURCE_DIR) != 0)
        return 1;
    programs p = build_programs();
    char dir_template[] = "/tmp/gyrel-bench-XXXXXX";
    std::string dir = mkdtemp(dir_template);

    std::vector<sized_frame> frames;
    for (int size : {600, 2400}) {
        GLuint fbo = bind_framebuffer(size);
        for (const shape& s : shapes) {
            draw_shape(p, s);
            int n = size > 600 ? std::max(3, repeats / 3) : repeats;
            graph none{};
            frames.push_back({s.name, size, read_frame(size, size), snapshot_ms(size, dir, n, &none)});
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
    }
    std::filesystem::remove_all(dir);

    std::printf("PNG encoding of the program's frames into memory: ms (median) and bytes\n");
    const std::size_t n_settings = std::size(settings);
    constexpr std::size_t rle = 5;  // no filter, Z_RLE: the program's setting
    std::vector<std::vector<double>> setting_ms(frames.size(), std::vector<double>(n_settings + 1));
    std::vector<std::vector<std::size_t>> setting_bytes(frames.size(), std::vector<std::size_t>(n_settings + 1));
    for (std::size_t fi = 0; fi < frames.size(); ++fi) {
        const sized_frame& f = frames[fi];
        int n = f.size > 600 ? std::max(3, repeats / 3) : repeats;
        std::vector<std::vector<double>> ms(n_settings + 1);
        std::vector<std::size_t> bytes(n_settings + 1);
        for (int r = 0; r < n; ++r)
            for (std::size_t k = 0; k <= n_settings; ++k) {
                auto t0 = clock_type::now();
                std::string png = k < n_settings ? encode(f.pixels, settings[k]) : program_encode(f.pixels);
                ms[k].push_back(ms_since(t0));
                bytes[k] = png.size();
                if (r == 0 && !holds_frame(png, f.pixels)) {
                    std::fprintf(stderr, "png_bench: %s does not decode to the frame\n",
                                 k < n_settings ? settings[k].name : "the program's write_png");
                    return 1;
                }
            }
        std::printf("\n%s, %d x %d (%d repeats)\n", f.name.c_str(), f.size, f.size, n);
        std::printf("  %-46s %9s %10s %12s\n", "", "ms", "bytes", "ms x bytes");
        double base = median(ms[0]) * double(bytes[0]);
        for (std::size_t k = 0; k <= n_settings; ++k) {
            setting_ms[fi][k] = median(ms[k]);
            setting_bytes[fi][k] = bytes[k];
            std::printf("  %-46s %9.3f %10zu %11.3fx\n", k < n_settings ? settings[k].name : "the program's write_png",
                        median(ms[k]), bytes[k], median(ms[k]) * double(bytes[k]) / base);
        }
    }
    begin_table("png-settings");
    std::printf("| frame | libpng's default | | no filter, `Z_RLE` | | time | size |\n|---|---|---|---|---|---|---|\n");
    for (std::size_t fi = 0; fi < frames.size(); ++fi)
        std::printf("| %s %d² | %.3f ms | %zu B | %.3f ms | %zu B | %.2f × | %.2f × |\n", frames[fi].name.c_str(),
                    frames[fi].size, setting_ms[fi][0], setting_bytes[fi][0], setting_ms[fi][rle],
                    setting_bytes[fi][rle], setting_ms[fi][rle] / setting_ms[fi][0],
                    double(setting_bytes[fi][rle]) / double(setting_bytes[fi][0]));
    end_table();
    begin_table("png-products");
    std::printf("| setting");
    for (const sized_frame& f : frames)
        std::printf(" | %s %d²", f.name.c_str(), f.size);
    std::printf(" |\n|---");
    for (std::size_t fi = 0; fi < frames.size(); ++fi)
        std::printf("|---");
    std::printf("|\n");
    for (std::size_t k = 0; k < n_settings; ++k) {
        std::printf("| %s%s%s", k == rle ? "**" : "", settings[k].name, k == rle ? "**" : "");
        for (std::size_t fi = 0; fi < frames.size(); ++fi)
            std::printf(" | %.3f", setting_ms[fi][k] * double(setting_bytes[fi][k])
                                       / (setting_ms[fi][0] * double(setting_bytes[fi][0])));
        std::printf(" |\n");
    }
    end_table();
    // The program's encoder in strips deflated side by side: each count
    // against one strip, the counts taking turns.
    constexpr int strip_counts[] = {1, 2, 3, 4, 6, 8, 12, 16, 0};
    std::printf("\nthe program's write_png in strips deflated on as many threads (%ld processors): ms (median), "
                "bytes, and the time over one strip's\n",
                sysconf(_SC_NPROCESSORS_ONLN));
    std::string strip_rows;
    for (const sized_frame& f : frames) {
        int n = f.size > 600 ? std::max(5, repeats) : 3 * repeats;
        std::vector<std::vector<double>> ms(std::size(strip_counts));
        std::vector<std::size_t> bytes(std::size(strip_counts));
        for (int r = 0; r < n; ++r)
            for (std::size_t k = 0; k < std::size(strip_counts); ++k) {
                auto t0 = clock_type::now();
                std::string png = program_encode(f.pixels, strip_counts[k]);
                ms[k].push_back(ms_since(t0));
                bytes[k] = png.size();
                if (r == 0 && !holds_frame(png, f.pixels)) {
                    std::fprintf(stderr, "png_bench: %d strips do not decode to the frame\n", strip_counts[k]);
                    return 1;
                }
            }
        char cell[96];
        std::snprintf(cell, sizeof cell, "| %s %d²", f.name.c_str(), f.size);
        strip_rows += cell;
        for (std::size_t k = 0; k < std::size(strip_counts); ++k) {
            std::snprintf(cell, sizeof cell, k + 1 < std::size(strip_counts) ? " | %.3f" : " | %.3f (%.2f ×)",
                          median(ms[k]), median(ms[k]) / median(ms[0]));
            strip_rows += cell;
        }
        std::snprintf(cell, sizeof cell, " | %zu → %zu |\n", bytes[0], bytes.back());
        strip_rows += cell;
    }
    begin_table("png-strips");
    std::printf("| frame");
    for (int k : strip_counts)
        std::printf(" | %s", k == 0 ? "its choice" : k == 1 ? "1 strip" : std::to_string(k).c_str());
    std::printf(" | bytes, 1 strip → its choice |\n|---");
    for (std::size_t k = 0; k <= std::size(strip_counts); ++k)
        std::printf("|---");
    std::printf("|\n%s", strip_rows.c_str());
    end_table();
    std::printf("\nthe whole PNG snapshot (read back, encoded, written, synced, placed), medians in ms\n");
    begin_table("png-snapshot");
    std::printf("| the whole snapshot on one thread, ms | whole | of which the read-back |\n|---|---|---|\n");
    for (const sized_frame& f : frames)
        std::printf("| %s %d² | %.3f | %.3f |\n", f.name.c_str(), f.size, f.snapshot.whole_ms, f.snapshot.read_back_ms);
    end_table();
    return 0;
}
