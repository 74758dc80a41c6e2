// SPDX-License-Identifier: MIT
// The curve engine on the real driver: point set-up, the compute pass
// against a CPU evaluation of the documented curves, and the draw pass
// probed in the framebuffer.
#include "float_bits.h"
#include "gl_context.h"
#include "gyrel.h"
#include "pen.h"
#include "pixels.h"
#include "shader.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct curve_fixture {
    graph g{};
    GLuint main_shader_program = 0;
    GLuint pen_program = 0;
    GLuint ssbo_program = 0;
    GLuint points_ssbo = 0;
};

GLuint build_program(const char* vertex, const char* fragment)
{
    GLuint shaders[2] = {create_shader(vertex, GL_VERTEX_SHADER), create_shader(fragment, GL_FRAGMENT_SHADER)};
    return create_program(shaders, 2);
}

GLuint build_compute(const char* path)
{
    GLuint shader = create_shader(path, GL_COMPUTE_SHADER);
    return create_program(&shader, 1);
}

// The program's own start-up, in its order, from the project's shaders.
curve_fixture& fixture()
{
    static curve_fixture* f = [] {
        auto* c = new curve_fixture;
        create_graph(&c->g);
        shared_window();
        if (chdir(GYREL_SOURCE_DIR) != 0)
            std::abort();
        init_point_vertex_data(&c->g);
        c->main_shader_program = build_program("shaders/vertex.glsl", "shaders/fragment.glsl");
        c->pen_program = build_program("shaders/pen_vertex.glsl", "shaders/pen_fragment.glsl");
        c->ssbo_program = build_compute("shaders/gyrel.glsl");
        c->points_ssbo = create_points_ssbo(&c->g);
        return c;
    }();
    return *f;
}

// Puts the shared fixture back at scope exit, however the test ends: the
// graph's fields as they were when the guard was made, and binding 2 on the
// shared buffer.  A test that changes either holds one, so that its failure
// does not reappear in the tests after it.  The positions in the point
// array are not kept: every pass rewrites them, so a test that needs them
// runs the compute pass first.
struct fixture_restore {
    curve_fixture& f;
    graph saved = f.g;

    ~fixture_restore()
    {
        f.g = saved;
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, points_binding, f.points_ssbo);
    }
};

TEST(curve_setup, parameters_and_shared_vertex_array)
{
    graph& g = fixture().g;
    ASSERT_EQ(g.n_points, 46080u);
    EXPECT_EQ(bits(g.max_t), 0x42C90FDBu);
    EXPECT_EQ(bits(g.points[0].t), bits(0.0f));
    EXPECT_EQ(bits(g.points[23040].t), 0x42490FDBu) << "16pi, 50.265484";
    float last = g.points[g.n_points - 1].t;
    EXPECT_LT(last, g.max_t);
    EXPECT_GT(last, g.max_t - 2 * (g.max_t / float(g.n_points)));

    GLuint vao = g.points[0].vao;
    EXPECT_NE(vao, 0u);
    EXPECT_TRUE(glIsVertexArray(vao));
    for (std::uint32_t i = 0; i < g.n_points; ++i)
        ASSERT_EQ(g.points[i].vao, vao) << "point " << i;
    for (std::uint32_t i = 1; i < g.n_points; ++i)
        ASSERT_LT(g.points[i - 1].t, g.points[i].t) << "t increases with the index, at " << i;

    EXPECT_EQ(g.e_r, 0.5f);
    EXPECT_EQ(g.i_r, 0.2f);
    EXPECT_EQ(g.d, 0.1f);
    EXPECT_EQ(g.type, 1);
    EXPECT_EQ(g.rotation_multiplier, 0.0f);
    EXPECT_EQ(g.angle_offset, 0.0f);
    EXPECT_EQ(g.file, nullptr);
}

// The documented curves of shaders/gyrel.glsl, in double precision.
struct curve_params {
    const char* label;
    float big_r, small_r, d;
    int type;
    float angle_offset = 0, rotation_multiplier = 0;
};

struct evaluated {
    double x, y;
    double tolerance;
};

evaluated reference_point(const curve_params& p, double t, double turn)
{
    double R = p.big_r, r = p.small_r, pen = p.d;
    bool inside = true;
    switch (p.type) {
    case 0: inside = false; break;
    case -1: pen = r; break;
    case -2: inside = false; pen = r; break;
    case -3: std::swap(R, r); break;
    default: break;
    }
    double c = inside ? R - r : R + r;
    double k = std::fabs(r) < 1e-6 ? 0 : c / r;
    double s = k * t;
    double x = inside ? c * std::cos(t) + pen * std::cos(s) : c * std::cos(t) - pen * std::cos(s);
    double y = c * std::sin(t) - pen * std::sin(s);
    // The shader works in single precision with the driver's sine and
    // cosine.  Its spin angle k t carries the rounding of k, of the product
    // and of the reduction modulo 2pi, each within a few units of 2^-24
    // relative to |k t|; every sine or cosine is allowed 4e-6 absolute for
    // arguments up to 32pi; the sums and the turn add a few roundings of
    // the position's size.
    double size = std::fabs(c) + std::fabs(pen);
    double tol = std::fabs(pen) * (std::fabs(s) * 4 * 0x1p-24) + size * 1.2e-5 + 1e-6;
    double ct = std::cos(turn), st = std::sin(turn);
    return {ct * x - st * y, st * x + ct * y, tol};
}

TEST(curve_compute, every_position_matches_the_documented_curve)
{
    curve_fixture& f = fixture();
    fixture_restore restore{f};
    graph& g = f.g;
    curve_params const cases[] = {
        {.label = "initial hypotrochoid", .big_r = 0.5f, .small_r = 0.2f, .d = 0.1f, .type = 1},
        {.label = "epitrochoid", .big_r = 0.2f, .small_r = 0.3f, .d = 0.1f, .type = 0},
        {.label = "hypocycloid, negative rolling radius", .big_r = 0.2f, .small_r = -0.35f, .d = 0.05f, .type = -1},
        {.label = "epicycloid", .big_r = 0.15f, .small_r = 0.3f, .d = 0.0f, .type = -2},
        {.label = "exchanged circles", .big_r = 0.2f, .small_r = 0.45f, .d = 0.08f, .type = -3},
        {.label = "fallback for type 7", .big_r = 0.5f, .small_r = 0.2f, .d = 0.1f, .type = 7},
        {.label = "fallback for type -128", .big_r = 0.3f, .small_r = 0.1f, .d = -0.1f, .type = -128},
        {.label = "zero rolling radius, inside", .big_r = 0.4f, .small_r = 0.0f, .d = 0.1f, .type = 1},
        {.label = "zero rolling radius, outside", .big_r = 0.4f, .small_r = 0.0f, .d = 0.1f, .type = 0},
        {.label = "both radii negative", .big_r = -0.4f, .small_r = -0.15f, .d = -0.1f, .type = 1},
        {.label = "tiny rolling radius, fast spin", .big_r = 0.4f, .small_r = 0.002f, .d = 0.25f, .type = 1},
        // the threshold of 1e-6 below which a rolling radius cannot spin
        {.label = "rolling radius 5e-6, above the threshold: it spins", .big_r = 0.4f, .small_r = 5e-6f, .d = 0.1f,
         .type = 1},
        {.label = "rolling radius 5e-7, below the threshold: no spin", .big_r = 0.4f, .small_r = 5e-7f, .d = 0.1f,
         .type = 1},
        {.label = "all zero", .big_r = 0.0f, .small_r = 0.0f, .d = 0.0f, .type = 1},
        {.label = "turned by the angle offset", .big_r = 0.5f, .small_r = 0.2f, .d = 0.1f, .type = 1, .angle_offset = 0.7f},
        {.label = "turned with time", .big_r = 0.5f, .small_r = 0.2f, .d = 0.1f, .type = 1, .rotation_multiplier = 0.25f},
    };
    std::vector<point> before(g.points, g.points + g.n_points);
    for (const curve_params& p : cases) {
        SCOPED_TRACE(p.label);
        g.e_r = p.big_r;
        g.i_r = p.small_r;
        g.d = p.d;
        g.type = static_cast<std::int8_t>(p.type);
        g.angle_offset = p.angle_offset;
        g.rotation_multiplier = p.rotation_multiplier;
        calculate_points(&g, f.ssbo_program, f.points_ssbo);
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

        // The clock reading the pass handed over stays in the program.
        float time = 0;
        glGetUniformfv(f.ssbo_program, glGetUniformLocation(f.ssbo_program, "time"), &time);
        double turn = double(p.angle_offset) + double(p.rotation_multiplier) * double(time);

        double worst = 0;
        for (std::uint32_t i = 0; i < g.n_points; ++i) {
            const point& q = g.points[i];
            ASSERT_EQ(bits(q.t), bits(before[i].t)) << "t changed at " << i;
            ASSERT_EQ(q.vao, before[i].vao) << "vao changed at " << i;
            evaluated e = reference_point(p, q.t, turn);
            double err = std::hypot(q.position.x - e.x, q.position.y - e.y);
            ASSERT_TRUE(std::isfinite(q.position.x) && std::isfinite(q.position.y) && err <= e.tolerance)
                << "point " << i << " (t = " << q.t << "): expected (" << e.x << ", " << e.y << ") +- "
                << e.tolerance << ", observed (" << q.position.x << ", " << q.position.y << ")";
            worst = std::max(worst, err / e.tolerance);
        }
        RecordProperty(std::string("worst_error_fraction_") + p.label, std::to_string(worst));
    }
}

// A compute stage that declares none of the seven uniforms and writes each
// record's own t and index: the pass must run unaffected (locations -1)
// and copy exactly record i's position into point i.
TEST(curve_compute, copies_each_record_and_ignores_missing_uniforms)
{
    curve_fixture& f = fixture();
    temp_file source(R"(#version 430 core
layout(local_size_x = 360) in;
struct point { vec2 position; float t; uint vao; };
layout(std430, binding = 2) buffer points_block { point points[]; };
void main()
{
    uint i = gl_GlobalInvocationID.x;
    points[i].position = vec2(points[i].t, float(i));
}
)");
    GLuint program = build_compute(source.path.c_str());
    calculate_points(&f.g, program, f.points_ssbo);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (std::uint32_t i = 0; i < f.g.n_points; ++i) {
        const point& q = f.g.points[i];
        ASSERT_EQ(bits(q.position.x), bits(q.t)) << "record " << i;
        ASSERT_EQ(q.position.y, float(i)) << "record " << i;
    }
}

// With a count that is not a multiple of the group size the remainder is
// not dispatched: those records keep (0, 0) in the buffer and the host.
TEST(curve_compute, partial_group_is_not_dispatched)
{
    curve_fixture& f = fixture();
    fixture_restore restore{f};
    graph g{};
    create_graph(&g);
    g.n_points = 46080 - 100;  // 127 full groups and 260 records over
    init_point_vertex_data(&g);
    GLuint ssbo = create_points_ssbo(&g);
    calculate_points(&g, f.ssbo_program, ssbo);
    std::uint32_t covered = (g.n_points / points_per_group) * points_per_group;
    ASSERT_EQ(covered, 45720u);
    EXPECT_NE(g.points[covered - 1].position.x, 0.0f);
    for (std::uint32_t i = covered; i < g.n_points; ++i) {
        ASSERT_EQ(g.points[i].position.x, 0.0f) << i;
        ASSERT_EQ(g.points[i].position.y, 0.0f) << i;
    }
    glDeleteBuffers(1, &ssbo);
    release_graph(&g);
}

// Pixel centre convention: NDC x in [-1, 1] covers pixels 0 .. size - 1.
int to_pixel(float ndc, int size) { return int(std::floor((double(ndc) + 1.0) * 0.5 * size)); }

// The back buffer of a size x size viewport, read whole: RGBA, 8 bits a
// channel, row 0 the bottom row.
struct framebuffer_pixels {
    int size;
    std::vector<std::uint8_t> rgba;

    const std::uint8_t* at(int x, int y) const { return &rgba[(std::size_t(y) * size + x) * 4]; }
};

framebuffer_pixels read_back(int size)
{
    framebuffer_pixels fb{size, std::vector<std::uint8_t>(std::size_t(size) * size * 4)};
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, fb.rgba.data());
    return fb;
}

TEST(curve_draw, lit_where_the_points_land_and_clear_elsewhere)
{
    curve_fixture& f = fixture();
    graph& g = f.g;
    constexpr int size = 600;
    glViewport(0, 0, size, size);
    calculate_points(&g, f.ssbo_program, f.points_ssbo);
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_gyrel_points(&g, f.main_shader_program);
    framebuffer_pixels fb = read_back(size);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    auto lit = [&](int x, int y) { return near_colour(fb.at(x, y), point_colour); };
    auto clear = [&](int x, int y) { return near_colour(fb.at(x, y), clear_colour); };

    // Rasterisation may put a point one pixel off the computed one.
    std::vector<bool> may_be_lit(size * size, false);
    for (std::uint32_t i = 0; i < g.n_points; ++i) {
        int x = to_pixel(g.points[i].position.x, size), y = to_pixel(g.points[i].position.y, size);
        bool found = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                int u = x + dx, v = y + dy;
                if (u < 0 || v < 0 || u >= size || v >= size)
                    continue;
                may_be_lit[std::size_t(v) * size + u] = true;
                found = found || lit(u, v);
            }
        ASSERT_TRUE(found) << "point " << i << " at pixel (" << x << ", " << y << ") from the bottom left is not lit";
    }
    int n_lit = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            if (may_be_lit[std::size_t(y) * size + x]) {
                n_lit += lit(x, y);
                ASSERT_TRUE(lit(x, y) || clear(x, y))
                    << "pixel (" << x << ", " << y << ") from the bottom left is " << describe_pixel(fb.at(x, y))
                    << ", expected the point colour " << describe(point_colour) << " or the clear colour "
                    << describe(clear_colour) << " +- " << channel_tolerance;
                continue;
            }
            ASSERT_TRUE(clear(x, y)) << "pixel (" << x << ", " << y << ") from the bottom left is "
                                     << describe_pixel(fb.at(x, y)) << ", expected the clear colour "
                                     << describe(clear_colour) << " +- " << channel_tolerance;
        }
    EXPECT_GT(n_lit, 1000) << "the initial curve spans thousands of pixels";
}

// Every point is drawn, exactly once: the points are placed by hand two
// pixels apart, each on a pixel of its own, and drawn with additive
// blending on black, so that a point left out stays black and a point drawn
// twice shows twice the colour.  (On the real curve the last point lands
// beside the first, where neither fault would show.)
TEST(curve_draw, every_point_is_drawn_exactly_once)
{
    curve_fixture& f = fixture();
    fixture_restore restore{f};
    graph& g = f.g;
    constexpr int size = 600, columns = 240, origin = 60, spacing = 2;
    ASSERT_EQ(g.n_points % columns, 0u);
    auto pixel_of = [&](std::uint32_t i) {
        return std::pair{origin + int(i % columns) * spacing, origin + int(i / columns) * spacing};
    };
    for (std::uint32_t i = 0; i < g.n_points; ++i) {
        auto [x, y] = pixel_of(i);
        // the pixel's centre in normalized device coordinates
        g.points[i].position.x = float((x + 0.5) / size * 2 - 1);
        g.points[i].position.y = float((y + 0.5) / size * 2 - 1);
    }
    glViewport(0, 0, size, size);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    draw_gyrel_points(&g, f.main_shader_program);
    glDisable(GL_BLEND);
    framebuffer_pixels fb = read_back(size);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // A point drawn once on black is the point colour itself, to the step
    // (pixels.h: the fragment shader's (1.0, 0.78, 0.35) in 8 bits).
    auto [x0, y0] = pixel_of(0);
    EXPECT_TRUE(near_colour(fb.at(x0, y0), point_colour, 0))
        << describe_pixel(fb.at(x0, y0)) << ", expected " << describe(point_colour);
    // The point colour's blue once; left out, 0; drawn twice, double.
    const int once_blue = point_colour.b;
    std::vector<bool> is_point(std::size_t(size) * size, false);
    for (std::uint32_t i = 0; i < g.n_points; ++i) {
        auto [x, y] = pixel_of(i);
        is_point[std::size_t(y) * size + x] = true;
        int blue = fb.at(x, y)[2];
        ASSERT_NEAR(blue, once_blue, channel_tolerance)
            << "point " << i << " at pixel (" << x << ", " << y << ") from the bottom left: 0 is left out, "
            << 2 * once_blue << " drawn twice";
    }
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            if (!is_point[std::size_t(y) * size + x]) {
                ASSERT_EQ(fb.at(x, y)[2], 0) << "pixel (" << x << ", " << y << ") is lit";
            }
        }
}

// A wide pen (pen.h) draws each point as a round dot of its width and a
// stroke from the point before it, where the two lie within 1.5 widths:
// every pixel whose centre lies within half the width of the segment is
// lit, and no other.  Points placed by hand at pixel centres of a 600 x
// 600 viewport, a pen of 8 px (joined up to 12 px apart): a stroke of 10
// px; a dot far from the others; two dots 12.5 px apart, not joined, the
// gap between them clear.  The rest of the points stand on the last one.
// The plain draw pass, afterwards, draws one pixel a point as ever.
TEST(curve_draw, a_wide_pen_strokes_joined_neighbours_and_dots_the_others)
{
    curve_fixture& f = fixture();
    fixture_restore restore{f};
    graph& g = f.g;
    constexpr int size = 600;
    constexpr double pen = 8, radius = pen / 2;
    // Pixels from the bottom left; a pixel's centre is at + 0.5.
    const std::vector<std::pair<double, double>> placed = {{100, 100}, {110, 100}, {300, 300}, {400, 100}, {412.5, 100}};
    auto ndc = [](double px) { return float((px + 0.5) / size * 2 - 1); };
    for (std::uint32_t i = 0; i < g.n_points; ++i) {
        auto [x, y] = placed[std::min<std::size_t>(i, placed.size() - 1)];
        g.points[i].position.x = ndc(x);
        g.points[i].position.y = ndc(y);
    }
    // The segments drawn, in pixels: the stroke, and the three dots.
    const struct {
        double x0, y0, x1, y1;
    } drawn[] = {{100, 100, 110, 100}, {300, 300, 300, 300}, {400, 100, 400, 100}, {412.5, 100, 412.5, 100}};
    auto distance = [&](double x, double y) {
        double best = 1e9;
        for (const auto& d : drawn) {
            double dx = d.x1 - d.x0, dy = d.y1 - d.y0, length2 = dx * dx + dy * dy;
            double u = length2 > 0 ? std::fmax(0.0, std::fmin(1.0, ((x - d.x0) * dx + (y - d.y0) * dy) / length2)) : 0;
            best = std::fmin(best, std::hypot(x - (d.x0 + u * dx), y - (d.y0 + u * dy)));
        }
        return best;
    };
    glViewport(0, 0, size, size);
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_gyrel_pen(&g, f.pen_program, pen, size, size);
    framebuffer_pixels fb = read_back(size);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Pixels whose centre lies on the pen's very edge may go either way.
    constexpr double edge = 0.01;
    int n_lit = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double d = distance(x, y);
            bool lit = near_colour(fb.at(x, y), point_colour);
            n_lit += lit;
            if (d < radius - edge) {
                ASSERT_TRUE(lit) << "pixel (" << x << ", " << y << ") from the bottom left, " << d
                                 << " px from the pen's line, is " << describe_pixel(fb.at(x, y));
            } else if (d > radius + edge) {
                ASSERT_TRUE(near_colour(fb.at(x, y), clear_colour))
                    << "pixel (" << x << ", " << y << ") from the bottom left, " << d << " px from the pen's line, is "
                    << describe_pixel(fb.at(x, y));
            }
        }
    EXPECT_GT(n_lit, 3 * 45 + 80) << "three dots and a stroke of 8 px";

    glClear(GL_COLOR_BUFFER_BIT);
    draw_gyrel_points(&g, f.main_shader_program);
    fb = read_back(size);
    EXPECT_TRUE(near_colour(fb.at(100, 100), point_colour)) << describe_pixel(fb.at(100, 100));
    for (auto [x, y] : {std::pair{101, 100}, std::pair{105, 100}, std::pair{300, 301}})
        EXPECT_TRUE(near_colour(fb.at(x, y), clear_colour))
            << "one-pixel points again: pixel (" << x << ", " << y << ") is " << describe_pixel(fb.at(x, y));
}

}  // namespace
