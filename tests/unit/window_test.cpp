// SPDX-License-Identifier: MIT
// The window module in-process: context version and profile, and the
// viewport following the framebuffer (the first viewport on a scaled
// display: window_scaled_test.cpp).
#include "window_init.h"

#include <gtest/gtest.h>

namespace {

GLFWwindow* window;

// One window for the whole program: init_window is called exactly once.
class window_env : public ::testing::Environment {
public:
    void SetUp() override { window = init_window(); }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new window_env);

struct viewport {
    GLint x, y, w, h;
};

viewport current_viewport()
{
    GLint v[4] = {-1, -1, -1, -1};
    glGetIntegerv(GL_VIEWPORT, v);
    return {v[0], v[1], v[2], v[3]};
}

// Waits for the X server to report the new size through the event poll.
void resize_and_poll(int w, int h)
{
    glfwSetWindowSize(window, w, h);
    for (int i = 0; i < 200; ++i) {
        glfwPollEvents();
        int fw = 0, fh = 0;
        glfwGetFramebufferSize(window, &fw, &fh);
        if (fw == w && fh == h && current_viewport().w == w && current_viewport().h == h)
            return;
        glfwWaitEventsTimeout(0.01);
    }
}

TEST(window, core_context_of_at_least_4_3)
{
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_GE(major * 10 + minor, 43) << "context version " << major << "." << minor;
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT) << "profile mask " << profile;
    EXPECT_EQ(glfwGetCurrentContext(), window);
}

TEST(window, viewport_follows_framebuffer)
{
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(window, &fw, &fh);
    EXPECT_EQ(fw, 600);
    EXPECT_EQ(fh, 600);

    struct {
        const char* label;
        int w, h;
    } const cases[] = {
        {"smaller, not square", 320, 200},
        {"one pixel", 1, 1},
        {"larger than created", 900, 700},
        {"back to the start", 600, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        resize_and_poll(c.w, c.h);
        viewport v = current_viewport();
        EXPECT_EQ(v.x, 0);
        EXPECT_EQ(v.y, 0);
        EXPECT_EQ(v.w, c.w);
        EXPECT_EQ(v.h, c.h);
    }
}

// X cannot give a window a 0 x 0 size, so the report GLFW would deliver for
// one (as on an iconified window elsewhere) is handed to the callback as
// GLFW itself would hand it.
TEST(window, zero_framebuffer_gives_zero_viewport)
{
    GLFWframebuffersizefun registered = glfwSetFramebufferSizeCallback(window, framebuffer_size_callback);
    ASSERT_EQ(registered, &framebuffer_size_callback) << "init_window must register the callback";
    registered(window, 0, 0);
    viewport v = current_viewport();
    EXPECT_EQ(v.w, 0);
    EXPECT_EQ(v.h, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    resize_and_poll(610, 590);
    v = current_viewport();
    EXPECT_EQ(v.w, 610);
    EXPECT_EQ(v.h, 590);
}

}  // namespace
