// SPDX-License-Identifier: MIT
#include "frame_watch.h"

#include "child_process.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <cstdio>
#include <cstdlib>

frame_watch::frame_watch(const std::string& display, Window w)
{
    dpy = open_display(display);
    int error_base = 0;
    if (!XDamageQueryExtension(dpy, &event_base, &error_base)) {
        std::fprintf(stderr, "frame_watch: the X server has no Damage extension\n");
        std::abort();
    }
    // Every put is a report of its own, however close to the last.
    damage = XDamageCreate(dpy, w, XDamageReportRawRectangles);
    // Waits until the server has handled the create request, so a frame put after the constructor
    // returns is reported.
    XSync(dpy, False);
}

frame_watch::~frame_watch()
{
    // The server frees the damage object along with the connection that made it.
    close_display(dpy);
}

// The count runs from construction and is never reset.
std::size_t frame_watch::seen()
{
    while (XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type == event_base + XDamageNotify)
            times_ms.push_back(reinterpret_cast<XDamageNotifyEvent*>(&event)->timestamp);
    }
    return times_ms.size();
}

bool frame_watch::wait_for(std::size_t n, double timeout_s)
{
    // Reports already queued are counted first: with 5 in and n = 3, the goal is 8.
    std::size_t goal = seen() + n;
    return wait_until([&] { return seen() >= goal; }, timeout_s, 0.01);
}
