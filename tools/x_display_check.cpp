// SPDX-License-Identifier: MIT
// x_display_check: exit status 0 when the X display that DISPLAY names
// answers, 1 otherwise.  The tests that need a display depend on it.
#include <X11/Xlib.h>

int main()
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 1;
    XCloseDisplay(dpy);
    return 0;
}
