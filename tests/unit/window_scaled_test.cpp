// SPDX-License-Identifier: MIT
// The first viewport on a display that scales content: the framebuffer is
// then larger than the 600 x 600 screen units the window was asked for,
// and the first frame must cover all of it.  The display's scale comes
// from its Xft.dpi resource, read by GLFW when it initialises; 192 dpi is
// twice the 96 of an unscaled display.  The resource is set on the shared
// private display only for the moment of this program's initialisation.
#include "window_init.h"

#include <gtest/gtest.h>

#include <string>

// Last: Xlib's macros (None, Bool, Status) break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Sets the root window's RESOURCE_MANAGER to resources; gives the old value
// ("" when there was none).
std::string swap_resources(Display* dpy, const std::string& resources)
{
    Atom rm = XInternAtom(dpy, "RESOURCE_MANAGER", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string old;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), rm, 0, 1 << 20, False, XA_STRING, &type, &format, &n,
                           &after, &data) == Success && data)
        old.assign(reinterpret_cast<char*>(data), n);
    if (data)
        XFree(data);
    if (resources.empty())
        XDeleteProperty(dpy, DefaultRootWindow(dpy), rm);
    else
        XChangeProperty(dpy, DefaultRootWindow(dpy), rm, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.data()), int(resources.size()));
    XSync(dpy, False);
    return old;
}

TEST(window_scaled, first_viewport_covers_the_whole_framebuffer)
{
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr) << "no X display";
    std::string old = swap_resources(dpy, "Xft.dpi:\t192\n");
    bool initialised = glfwInit();
    swap_resources(dpy, old);
    XCloseDisplay(dpy);
    ASSERT_TRUE(initialised);
    float sx = 0, sy = 0;
    glfwGetMonitorContentScale(glfwGetPrimaryMonitor(), &sx, &sy);
    ASSERT_EQ(sx, 2.0f) << "the display's scale did not take";

    // GLFW keeps hints set before init_window adds its own: the window is
    // sized in scaled units, as on a desktop that scales content.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    GLFWwindow* window = init_window();

    int fw = 0, fh = 0;
    glfwGetFramebufferSize(window, &fw, &fh);
    EXPECT_EQ(fw, 2 * window_width);
    EXPECT_EQ(fh, 2 * window_height);
    GLint v[4] = {-1, -1, -1, -1};
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], fw) << "the first viewport leaves part of the framebuffer out";
    EXPECT_EQ(v[3], fh);
}

}  // namespace
