// gyrel: one moving roulette curve in a 600 x 600 window.
//
//   gyrel              the shape follows the clock
//   gyrel DATA-FILE    the shape follows the file's bytes, three a frame,
//                      starting over at the end of the file; a pipe, FIFO,
//                      terminal or device is read as its bytes arrive
//   gyrel --help, gyrel --version
//
// main owns every long-lived object and is the whole control flow: the
// command line, start-up, one frame per loop iteration until the window is
// asked to close, shutdown.  Run from the directory that holds shaders/
// (the installed bin/gyrel is a launcher that does so).

#include "fail.h"
#include "gyrel.h"
#include "shader.h"
#include "vector_lib.h"
#include "window_init.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef GYREL_VERSION
#error "GYREL_VERSION must be the project's version"
#endif

namespace {

const char help_text[] =
    "usage: gyrel [DATA-FILE]\n"
    "Shows one moving roulette curve, the line a pen traces when it is fixed to\n"
    "a circle rolling along another circle, in a window of its own.\n"
    "\n"
    "Without DATA-FILE the curve's shape follows the clock.  With it, each frame\n"
    "takes the file's next three bytes as the shape, starting over at the end\n"
    "of the file; any file will do.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "  --         end of options: a DATA-FILE that begins with '-' follows\n"
    "\n"
    "Close the window or press Escape to end it.\n";

bool is_existing_file(const char* path)
{
    struct stat st{};
    return stat(path, &st) == 0;
}

// The data file named on the command line, or nullptr for the clock-driven
// mode.  Answers --help and --version itself (status 0), and ends the
// process with one line and status 1 for an unknown option or more than one
// data file.  An argument beginning with "-" is a data file when it names
// an existing file or follows "--".
const char* parse_command_line(int argc, char** argv)
{
    const char* data_path = nullptr;
    int n_paths = 0;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!options_done && arg[0] == '-') {
            if (std::strcmp(arg, "--") == 0) {
                options_done = true;
                continue;
            }
            if (std::strcmp(arg, "--help") == 0) {
                std::fputs(help_text, stdout);
                std::exit(0);
            }
            if (std::strcmp(arg, "--version") == 0) {
                std::puts("gyrel " GYREL_VERSION);
                std::exit(0);
            }
            if (!is_existing_file(arg))
                fail("gyrel: unknown option '%s' (see gyrel --help)\n", arg);
        }
        data_path = arg;
        ++n_paths;
    }
    if (n_paths > 1)
        fail("usage: gyrel [DATA-FILE]\n");
    return data_path;
}

// A data file that is neither a regular file nor a block device: a pipe, a
// FIFO, a terminal, a character device.  Its bytes come when a writer
// sends them, if ever, and most cannot be rewound: it is read without
// blocking, so that a silent writer never holds a frame, and never rewound.
struct data_stream {
    bool is_stream;  // the data file is one
    int next;        // index of file_data that the stream's next byte fills: 0, 1 or 2
};

// The data file, opened for the file-driven mode without blocking (a FIFO
// no writer has opened yet returns at once), a stream left non-blocking for
// its reads; ends the process with one line naming the file when it cannot
// be opened.
std::FILE* open_data_file(const char* path, data_stream* stream)
{
    std::FILE* fp = open_for_reading(path, "r", &stream->is_stream);
    if (!fp)
        fail("failed to open data file \"%s\": %s\n", path, std::strerror(errno));
    if (stream->is_stream) {
        int flags = fcntl(fileno(fp), F_GETFL);
        if (flags < 0 || fcntl(fileno(fp), F_SETFL, flags | O_NONBLOCK) < 0)
            fail("failed to open data file \"%s\": %s\n", path, std::strerror(errno));
    }
    return fp;
}

// Takes, without waiting, what has arrived of the bytes that complete the
// current three.  The stream's k-th byte always fills file_data[k % 3], as
// within one pass over a file, however the writer's bytes are split on
// their way; at most three are taken a frame, so a fast writer waits.  No
// byte yet, the writer gone (end of file) or an error: nothing changes.
// stdio is bypassed: its buffer would drain the stream ahead of the frames.
void read_stream(std::FILE* fp, data_stream* stream, std::int8_t file_data[3])
{
    ssize_t n = read(fileno(fp), file_data + stream->next, std::size_t(3 - stream->next));
    if (n > 0)
        stream->next = int((stream->next + n) % 3);
}

// Time-driven update: the clock is read afresh for each of the five
// trigonometric calls; T * factor is formed in double, then narrowed.
void update_from_time(graph* g)
{
    // 2.71828 as a single-precision constant (0x402DF84D), widened.
    constexpr double type_rate = double(2.71828f);

    g->e_r = sinv(static_cast<float>(glfwGetTime() * 0.5)) * 0.2f;
    g->i_r = cosv(static_cast<float>(glfwGetTime() * 0.5)) * 0.5f;
    float s = sinv(static_cast<float>(glfwGetTime() * 0.5));
    float c = cosv(static_cast<float>(glfwGetTime() * 0.5));
    g->d = (s * (-c)) * 0.2f;
    float s_type = sinv(static_cast<float>(glfwGetTime() * type_rate));
    // (s + s) - 1 lies in [-3, 1]: type is one of -3 ... 1.
    g->type = static_cast<std::int8_t>(static_cast<std::int32_t>((s_type + s_type) - 1.0f));
}

// File-driven update: the next three bytes of the file, as signed angles in
// radians.  A short read changes only the bytes it delivers; a file is
// rewound at the start of the update after the one that reached the end,
// a stream never is.
void update_from_file(graph* g, std::FILE* fp, data_stream* stream, std::int8_t file_data[3])
{
    if (stream->is_stream) {
        read_stream(fp, stream, file_data);
    } else {
        if (std::feof(fp))
            std::fseek(fp, 0, SEEK_SET);
        std::fread(file_data, 1, 3, fp);
    }

    g->e_r = sinv(static_cast<float>(file_data[0])) * 0.5f;
    g->i_r = cosv(static_cast<float>(file_data[1])) * 0.5f;
    float s = sinv(static_cast<float>(file_data[2]));
    float c = cosv(static_cast<float>(file_data[2]));
    g->d = (s * c) * 0.5f;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* data_path = parse_command_line(argc, argv);

    graph g;
    create_graph(&g);
    GLFWwindow* window = init_window();
    init_point_vertex_data(&g);

    GLuint main_shaders[2];
    main_shaders[0] = create_shader("shaders/vertex.glsl", GL_VERTEX_SHADER);
    main_shaders[1] = create_shader("shaders/fragment.glsl", GL_FRAGMENT_SHADER);
    GLuint main_shader_program = create_program(main_shaders, 2);

    data_stream stream = {false, 0};
    std::FILE* fp = data_path ? open_data_file(data_path, &stream) : nullptr;

    GLuint ssbo_shader = create_shader("shaders/gyrel.glsl", GL_COMPUTE_SHADER);
    GLuint ssbo_program = create_program(&ssbo_shader, 1);

    GLuint points_ssbo = create_points_ssbo(&g);

    // Zero until the first read delivers bytes (an empty file never does).
    std::int8_t file_data[3] = {0, 0, 0};

    while (!glfwWindowShouldClose(window)) {
        // Dark grey, opaque; set again every frame.
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);

        calculate_points(&g, ssbo_program, points_ssbo);
        draw_gyrel_points(&g, main_shader_program);

        // Used first by the next frame's compute pass.
        if (fp)
            update_from_file(&g, fp, &stream, file_data);
        else
            update_from_time(&g);

        glfwSwapBuffers(window);
        glfwPollEvents();
    }

    if (fp)
        std::fclose(fp);
    glDeleteBuffers(1, &points_ssbo);
    release_graph(&g);
    return 0;
}
