#include "window_init.h"

#include "fail.h"

namespace {

// GLFW's own description of its last error, which tells a missing display
// from a refused one, a driver without the version asked for, or a process
// out of file descriptors.
const char* glfw_error_description()
{
    const char* description = nullptr;
    glfwGetError(&description);
    return description ? description : "no description from GLFW";
}

}  // namespace

GLFWwindow* init_window()
{
    if (!glfwInit())
        fail("failed to initialise GLFW: %s\n", glfw_error_description());

    // 4.3 is the first version with compute shaders and shader storage
    // buffers; a later core version compatible with it is accepted.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);

    GLFWwindow* window = glfwCreateWindow(window_width, window_height, "gyrel", nullptr, nullptr);
    if (!window)
        fail("failed to create a window with an OpenGL 4.3 core context: %s\n", glfw_error_description());
    glfwMakeContextCurrent(window);

    if (!gladLoadGL(glfwGetProcAddress))
        fail("failed to load the OpenGL entry points\n");

    glViewport(0, 0, window_width, window_height);
    glfwSetFramebufferSizeCallback(window, framebuffer_size_callback);
    return window;
}

void framebuffer_size_callback(GLFWwindow*, int w, int h)
{
    glViewport(0, 0, w, h);
}
