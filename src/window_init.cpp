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

// Escape pressed: the same request as the close button's, so the frame loop
// ends after this frame and the program shuts down as it does then.  Every
// other key is ignored.
void key_callback(GLFWwindow* window, int key, int, int action, int)
{
    if (key == GLFW_KEY_ESCAPE && action == GLFW_PRESS)
        glfwSetWindowShouldClose(window, GLFW_TRUE);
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

    // The framebuffer, in pixels, can be larger than the window's size in
    // screen units on a content-scaled display; on X11 both are 600 x 600.
    int fb_width = 0, fb_height = 0;
    glfwGetFramebufferSize(window, &fb_width, &fb_height);
    glViewport(0, 0, fb_width, fb_height);
    glfwSetFramebufferSizeCallback(window, framebuffer_size_callback);
    glfwSetKeyCallback(window, key_callback);
    return window;
}

void framebuffer_size_callback(GLFWwindow*, int w, int h)
{
    glViewport(0, 0, w, h);
}
