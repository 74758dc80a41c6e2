/* SPDX-License-Identifier: MIT */
/* weston_close: a Weston module that asks every window to close, as a
 * close button would, when Weston gets SIGUSR2.
 *
 *   weston ... --modules=PATH/weston_close.so &   kill -USR2 $!
 *
 * Weston's own shells have no binding that sends a window's close request
 * (xdg_toplevel.close), and GLFW's Wayland windows have no close button
 * of their own: the tests send it through this.  It reaches every desktop
 * surface, shown or not (minimised, behind a locked screen).
 *
 * It also writes "weston_close: asleep" to Weston's log once Weston,
 * idle (--idle-time), has locked the screen and gone to sleep: a test
 * waits for that line to know its window is no longer shown. */
#include <libweston/libweston.h>
/* libweston's desktop part had a library of its own up to Weston 11. */
#if __has_include(<libweston/desktop.h>)
#include <libweston/desktop.h>
#else
#include <libweston-desktop/libweston-desktop.h>
#endif

#include <signal.h>
#include <stdlib.h>

struct watched_surface {
	struct wl_list link;
	struct weston_surface *surface;
	struct wl_listener destroyed;
};

static struct wl_list watched;
static struct wl_listener surface_created;
static struct wl_listener went_idle;

static void forget_surface(struct wl_listener *listener, void *data)
{
	struct watched_surface *w = wl_container_of(listener, w, destroyed);
	(void)data;
	wl_list_remove(&w->link);
	wl_list_remove(&w->destroyed.link);
	free(w);
}

static void watch_surface(struct wl_listener *listener, void *data)
{
	struct watched_surface *w = calloc(1, sizeof *w);
	(void)listener;
	if (!w)
		return;
	w->surface = data;
	w->destroyed.notify = forget_surface;
	wl_signal_add(&w->surface->destroy_signal, &w->destroyed);
	wl_list_insert(&watched, &w->link);
}

static int close_all(int signal_number, void *data)
{
	struct watched_surface *w;
	(void)signal_number;
	(void)data;
	wl_list_for_each(w, &watched, link) {
		if (weston_surface_is_desktop_surface(w->surface))
			weston_desktop_surface_close(weston_surface_get_desktop_surface(w->surface));
	}
	weston_log("weston_close: every window asked to close\n");
	return 0;
}

/* The desktop shell locks the screen, and Weston sleeps, once the fade
 * that follows going idle is done: asked every 10 ms till then. */
static struct weston_compositor *watched_compositor;
static struct wl_event_source *sleep_check;

static int check_asleep(void *data)
{
	(void)data;
	if (watched_compositor->state != WESTON_COMPOSITOR_SLEEPING) {
		wl_event_source_timer_update(sleep_check, 10);
		return 0;
	}
	weston_log("weston_close: asleep\n");
	return 0;
}

static void watch_sleep(struct wl_listener *listener, void *data)
{
	(void)listener;
	(void)data;
	wl_event_source_timer_update(sleep_check, 10);
}

WL_EXPORT int wet_module_init(struct weston_compositor *compositor, int *argc, char *argv[])
{
	(void)argc;
	(void)argv;
	wl_list_init(&watched);
	surface_created.notify = watch_surface;
	wl_signal_add(&compositor->create_surface_signal, &surface_created);
	watched_compositor = compositor;
	sleep_check = wl_event_loop_add_timer(wl_display_get_event_loop(compositor->wl_display), check_asleep, NULL);
	went_idle.notify = watch_sleep;
	wl_signal_add(&compositor->idle_signal, &went_idle);
	wl_event_loop_add_signal(wl_display_get_event_loop(compositor->wl_display), SIGUSR2, close_all, NULL);
	return 0;
}
