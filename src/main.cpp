// gyrel: one moving roulette curve in a 600 x 600 window.
//
// main owns every long-lived object and is the whole control flow: start-up,
// one frame per loop iteration until the window is asked to close, shutdown.

#include "window_init.h"

int main()
{
    GLFWwindow* window = init_window();

    while (!glfwWindowShouldClose(window)) {
        // Dark grey, opaque; set again every frame.
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);

        glfwSwapBuffers(window);
        glfwPollEvents();
    }
    return 0;
}
