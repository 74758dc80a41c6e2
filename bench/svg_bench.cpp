// SPDX-License-Identifier: MIT
// svg_bench: the SVG snapshot's size and writing time, as lines, against
// the pixel squares it used to hold, on the real driver.
//
//   build/bench/svg_bench [REPEATS]        (default 30)
//
// Run on an X display (scripts/bench starts a virtual one).  For three
// shapes in a hidden 600 x 600 window (the clock's first frame, which
// closes; a constant star of sixteen turns; a dense cloud of lone points),
// the program's own passes place and draw the points; the frame is read
// back, and each encoder writes the whole document REPEATS times into
// memory.  Reports the bytes and the median writing time of each, and
// their ratios.  The squares are the former encoder, kept here as the
// baseline: one 1 x 1 square for every lit pixel near a point, in the
// pixel's colour.
#include "colour.h"
#include "encode.h"
#include "frame.h"
#include "gl_context.h"
#include "gyrel.h"
#include "shader.h"
#include "tables.h"
#include "timing.h"
#include "vector_lib.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// --- the baseline: the former encoder, as it was -----------------------------

std::uint32_t pixel_colour(const frame_pixels& frame, int x, int y)
{
    const std::uint8_t* p = &frame.rgb[(std::size_t(y) * std::size_t(frame.width) + std::size_t(x)) * 3];
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

bool is_drawn(const frame_pixels& frame, int x, int y, std::uint32_t background)
{
    std::uint32_t c = pixel_colour(frame, x, y);
    for (int shift : {16, 8, 0})
        if (std::abs(int((c >> shift) & 0xFF) - int((background >> shift) & 0xFF)) > 1)
            return true;
    return false;
}

bool write_squares(std::FILE* fp, const frame_pixels& frame, const graph* g, std::uint32_t background)
{
    const int w = frame.width, h = frame.height;
    std::vector<bool> done(std::size_t(w) * std::size_t(h), false);
    std::vector<std::pair<std::uint32_t, std::string>> paths;
    for (std::uint32_t i = 0; i < g->n_points; ++i) {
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

// --- the shapes ------------------------------------------------------------------

struct shape {
    const char* label;
    bool from_bytes;        // the file-driven shape of bytes, else the starting shape
    std::int8_t bytes[3];
};

// The file-driven update's shape of three bytes, as the program makes it.
void shape_of_bytes(graph* g, const std::int8_t b[3])
{
    g->e_r = sinv(static_cast<float>(b[0])) * 0.5f;
    g->i_r = cosv(static_cast<float>(b[1])) * 0.5f;
    g->d = (sinv(static_cast<float>(b[2])) * cosv(static_cast<float>(b[2]))) * 0.5f;
}

struct result {
    std::size_t bytes = 0;
    double ms = 0;
};

// Writes with encode into memory repeats times: the document's size and
// the median time.
template <typename encoder>
result measure(int repeats, encoder encode)
{
    std::vector<double> times;
    std::size_t bytes = 0;
    for (int i = 0; i < repeats; ++i) {
        char* buffer = nullptr;
        std::size_t size = 0;
        std::FILE* fp = open_memstream(&buffer, &size);
        if (!fp)
            std::abort();
        auto t0 = clock_type::now();
        bool written = encode(fp);
        double ms = ms_since(t0);
        std::fclose(fp);
        std::free(buffer);
        if (!written)
            std::abort();
        times.push_back(ms);
        bytes = size;
    }
    return {bytes, median(times)};
}

}  // namespace

int main(int argc, char** argv)
{
    int repeats = argc >= 2 ? std::atoi(argv[1]) : 30;
    if (repeats <= 0)
        repeats = 30;
    GLFWwindow* w = shared_window();
    if (chdir(GYREL_SOURCE_DIR) != 0)
        return 1;
    GLuint shaders[2] = {create_shader("shaders/vertex.glsl", GL_VERTEX_SHADER),
                         create_shader("shaders/fragment.glsl", GL_FRAGMENT_SHADER)};
    GLuint draw_program = create_program(shaders, 2);
    GLuint compute_shader = create_shader("shaders/gyrel.glsl", GL_COMPUTE_SHADER);
    GLuint compute_program = create_program(&compute_shader, 1);
    graph g{};
    create_graph(&g);
    init_point_vertex_data(&g);
    GLuint ssbo = create_points_ssbo(&g);
    const graph start = g;

    const shape shapes[] = {
        {"the clock's first frame (closes after two turns)", false, {0, 0, 0}},
        {"a constant star (`\\001\\001\\001`, sixteen turns)", true, {1, 1, 1}},
        {"a dense cloud (`a7Q`, every point alone)", true, {'a', '7', 'Q'}},
    };
    const picture_notes notes{.software = "gyrel", .description = "svg_bench",
                              .colour = pixel_value(point_colour), .background = pixel_value(clear_colour)};
    std::printf("SVG of a 600 x 600 frame, medians over %d writes into memory\n", repeats);
    begin_table("svg");
    std::printf("| shape | squares, bytes | lines, bytes | ratio | squares, ms | lines, ms | ratio |\n"
                "|---|---|---|---|---|---|---|\n");
    for (const shape& s : shapes) {
        g.e_r = start.e_r, g.i_r = start.i_r, g.d = start.d;
        if (s.from_bytes)
            shape_of_bytes(&g, s.bytes);
        int width = 0, height = 0;
        glfwGetFramebufferSize(w, &width, &height);
        glClearColor(clear_colour.r, clear_colour.g, clear_colour.b, clear_colour.a);
        glClear(GL_COLOR_BUFFER_BIT);
        calculate_points(&g, compute_program, ssbo);
        draw_gyrel_points(&g, draw_program);
        frame_pixels frame = read_frame(width, height);
        glfwSwapBuffers(w);
        result squares = measure(repeats, [&](std::FILE* fp) {
            return write_squares(fp, frame, &g, pixel_value(clear_colour));
        });
        result lines = measure(repeats, [&](std::FILE* fp) { return write_svg(fp, width, height, &g, notes); });
        std::printf("| %s | %zu | %zu | %.2f | %.3f | %.3f | %.2f |\n", s.label, squares.bytes, lines.bytes,
                    double(lines.bytes) / double(squares.bytes), squares.ms, lines.ms, lines.ms / squares.ms);
    }
    end_table();
    glDeleteBuffers(1, &ssbo);
    release_graph(&g);
    return 0;
}
