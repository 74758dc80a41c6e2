// SPDX-License-Identifier: MIT
// Every line the program writes of its own accord, in one table: its
// failures (fail.h: one line on standard error, status 1) and the warnings
// a run survives.  The program names them as message::NAME; the manual
// page's DIAGNOSTICS and the tests read the same table (all_messages), so
// that a message cannot be added without being documented.  Each text is
// a printf format with its own newline; the compiler checks the arguments
// of every use against it.  GL info logs are the driver's, not ours (they
// go to standard output, and a line of ours on standard error names the
// file and the first error's line), and the two shader-file texts keep
// their historic form, without "gyrel: ", followed by a line of ours that
// names the file.
#pragma once

#define GYREL_MESSAGES(X) \
    /* The command line: each ends the run before anything else happens. */ \
    X(unknown_option, "gyrel: unknown option %s (see gyrel --help)\n") \
    X(option_needs_value, "gyrel: option '%s' needs a value (see gyrel --help)\n") \
    X(option_takes_no_value, "gyrel: option '%s' takes no value (see gyrel --help)\n") \
    X(extra_operand, "gyrel: extra operand %s (see gyrel --help)\n") \
    X(invalid_at, "gyrel: invalid --at %s: not a number of seconds from 0 up\n") \
    X(at_too_late, "gyrel: invalid --at %s: later than %.0f s (about 194 days), beyond which the clock no longer moves the curve from one second to the next\n") \
    X(invalid_duration, "gyrel: invalid --duration %s: not a number of seconds above 0\n") \
    X(duration_below_a_frame, "gyrel: invalid --duration: less than one frame at %d fps\n") \
    X(duration_too_long, "gyrel: invalid --duration: more than %.0f frames at %d fps\n") \
    X(invalid_rate, "gyrel: invalid --rate %s: not a whole number of frames a second from 1 to 240\n") \
    X(invalid_frames, "gyrel: invalid --frames %s: not N (the first N frames), A-B (frames A to B) or A- (from frame A on), frames counted from 0\n") \
    X(frames_past_end, "gyrel: invalid --frames: past the end of the recording, whose last frame is %d\n") \
    X(frames_open_without_duration, "gyrel: invalid --frames: A- runs to the end of a recording's --duration, which a benchmark has not (see gyrel --help)\n") \
    X(invalid_chunk, "gyrel: invalid --chunk %s: not K/N, the K-th of N parts, K from 1 to N\n") \
    X(chunk_beyond_frames, "gyrel: invalid --chunk: %d parts of %d frames leave some empty\n") \
    X(invalid_size, "gyrel: invalid --size %s: not WIDTHxHEIGHT in pixels, such as 600x600\n") \
    X(size_out_of_range, "gyrel: invalid --size %s: each side must be from %d to %d pixels\n") \
    X(invalid_colour, "gyrel: invalid %s %s: not #RRGGBB, #RGB or a colour's name (see gyrel --help)\n") \
    X(invalid_pen, "gyrel: invalid --pen %s: not a width in pixels above 0 and up to %.0f\n") \
    X(invalid_shape, "gyrel: invalid --shape %s: not E_R,I_R,D or E_R,I_R,D,TYPE with E_R, I_R and D from -1 to 1 and TYPE a whole number from -3 to 1\n") \
    X(invalid_window_id, "gyrel: invalid --window-id %s: not an X window's id, decimal or hexadecimal after 0x\n") \
    X(invalid_output, "gyrel: invalid --output %s: not an output's name\n") \
    X(invalid_layer, "gyrel: invalid --layer %s: not background, bottom, top or overlay\n") \
    X(invalid_max_fps, "gyrel: invalid --max-fps %s: not a whole number of frames a second from 0 (no limit) to %d\n") \
    X(snapshot_with_record, "gyrel: --snapshot and --record cannot be given together (see gyrel --help)\n") \
    X(fps_on_fixed_clock, "gyrel: --fps cannot be given with %s, whose clock is not the real one (see gyrel --help)\n") \
    X(option_needs, "gyrel: %s needs %s (see gyrel --help)\n") \
    X(options_conflict, "gyrel: %s cannot be given with %s (see gyrel --help)\n") \
    X(fullscreen_with_size, "gyrel: --fullscreen and --size cannot be given together (see gyrel --help)\n") \
    X(fullscreen_with_headless, "gyrel: --fullscreen needs a window, which --headless does without (see gyrel --help)\n") \
    X(recipe_alone, "gyrel: --recipe takes no other option and no data file (see gyrel --help)\n") \
    X(record_rate_beyond_format, "gyrel: cannot record %s at %d fps: a recording in %s plays at most %d frames a second as recorded; give --rate from 1 to %d\n") \
    X(record_alpha_beyond_format, "gyrel: cannot record %s with --background none: %s holds no transparency; %s do\n") \
    /* --recipe FILE: the file's recipe, read back. */ \
    X(recipe_unread, "gyrel: cannot read the recipe of %s: %s\n") \
    X(recipe_unknown_format, "gyrel: no recipe in %s: it is no PNG, APNG, SVG, MP4, WebM or GIF\n") \
    X(recipe_missing, "gyrel: no recipe in %s: the %s carries none\n") \
    /* What the program reads: the data file, its own data directory and shaders. */ \
    X(data_file_unopened, "gyrel: failed to open data file %s: %s\n") \
    X(data_file_stream_cut, "gyrel: cannot draw a part of a recording from data file %s: it is a stream, whose bytes depend on when they arrive\n") \
    X(data_file_unread, "gyrel: cannot read data file %s: %s\n") \
    X(program_directory_unknown, "gyrel: cannot find the program's own directory: %s\n") \
    X(data_directory_unusable, "gyrel: cannot use the data directory %s: %s\n") \
    /* The two historic texts of the shader files stand alone on their line, */ \
    /* the file's own line after them. */ \
    X(shader_file_unopened, "failed to open shader source file\n") \
    X(shader_buffer_unallocated, "shader source buffer alloc failed\n") \
    X(shader_failed, "gyrel: %s: %s\n") \
    X(shader_failed_at, "gyrel: %s:%d: %s\n") \
    X(shader_link_failed, "gyrel: cannot link %s: %s\n") \
    /* Pictures: the snapshot and the recording, whose failures end the run, and the S key's frames, whose failures the run survives. */ \
    X(snapshot_extension, "gyrel: cannot save snapshot %s: its name must end in .png or .svg\n") \
    X(snapshot_unsaved, "gyrel: cannot save snapshot %s: %s\n") \
    X(snapshot_name_taken, "gyrel: cannot save snapshot %s: it is no longer a regular file\n") \
    X(snapshot_not_saved, "gyrel: snapshot %s not saved: the window was closed first\n") \
    X(record_extension, "gyrel: cannot record %s: its name must end in .mp4, .webm, .gif or .apng, or in .png or .svg for a file a frame\n") \
    X(sequence_pattern, "gyrel: cannot record %s: a %% in an image sequence's name must be its one %%d or %%0Nd (%%%% for a percent sign)\n") \
    X(sequence_number_in_directory, "gyrel: cannot record %s: the frame number must be in the file's name, not in a directory's\n") \
    X(sequence_overwrites, "gyrel: cannot record %s: its %d frames would overwrite one another; put %%d or %%0Nd in the name for a file a frame\n") \
    X(sequence_frame_unsaved, "gyrel: cannot record %s: frame %d as %s: %s\n") \
    X(record_no_ffmpeg, "gyrel: cannot record %s: ffmpeg is not installed (the package ffmpeg)\n") \
    X(record_unsaved, "gyrel: cannot record %s: %s\n") \
    X(record_not_saved, "gyrel: recording %s not saved: the window was closed first\n") \
    X(frame_directory_lost, "gyrel: cannot save the frame: the directory gyrel was started in cannot be reached\n") \
    X(frame_unsaved, "gyrel: cannot save the frame as %s: %s\n") \
    /* The benchmark's results, whose failures end the run. */ \
    X(results_unsaved, "gyrel: cannot save results %s: %s\n") \
    X(results_name_taken, "gyrel: cannot save results %s: it is no longer a regular file\n") \
    X(benchmark_not_finished, "gyrel: benchmark not finished: the window was closed first\n") \
    /* The window, on X11 or Wayland. */ \
    X(glfw_uninitialised, "gyrel: failed to initialise GLFW: %s\n") \
    X(no_monitor, "gyrel: failed to find the primary monitor for full screen: %s\n") \
    X(window_too_large, "gyrel: cannot open a %d x %d window: its sides can be at most %d screen units\n") \
    X(no_window, "gyrel: failed to create a window with an OpenGL 4.3 core context: %s\n") \
    X(window_beyond_driver, "gyrel: cannot draw in a %d x %d window: %s\n") \
    X(x_display_lost, "gyrel: lost the connection to the X display %s\n") \
    X(x_request_refused, "gyrel: the X display refused a request: %s\n") \
    X(wayland_display_lost, "gyrel: lost the connection to the Wayland display %s\n") \
    X(wayland_display_lost_because, "gyrel: lost the connection to the Wayland display %s: %s\n") \
    /* A window another program made: --window-id, --root. */ \
    X(x_display_unopened, "gyrel: cannot open the X display %s\n") \
    X(screensaver_window_invalid, "gyrel: invalid XSCREENSAVER_WINDOW %s: not a window's id in hexadecimal\n") \
    X(host_window_missing, "gyrel: no window %s on the X display %s\n") \
    X(host_window_input_only, "gyrel: cannot draw into window %s: it is an input-only window\n") \
    X(host_window_no_x11_platform, "gyrel: cannot draw into window %s: EGL has no X11 platform (EGL_KHR_platform_x11, which Mesa's libegl-mesa0 offers)\n") \
    X(host_window_egl_uninitialised, "gyrel: cannot draw into window %s of depth %d: EGL cannot be initialised on the X display: %s\n") \
    X(host_window_no_config, "gyrel: cannot draw into window %s: EGL has no OpenGL config for its visual 0x%lx\n") \
    X(host_window_no_context, "gyrel: cannot draw into window %s: failed to create an OpenGL 4.3 core context: %s\n") \
    X(host_window_no_surface, "gyrel: cannot draw into window %s: EGL cannot make a surface of it: %s\n") \
    X(host_window_not_current, "gyrel: cannot draw into window %s: failed to make the OpenGL context current: %s\n") \
    X(host_window_swap_failed, "gyrel: cannot draw into window %s: the frame cannot be shown: %s\n") \
    /* The wallpaper on Wayland: what it needs of the compositor and of EGL. */ \
    X(wallpaper_no_compositor, "gyrel: --wallpaper needs a Wayland compositor, and none answers (%s): on X11, --root draws the curve on the desktop; or run gyrel in a window\n") \
    X(wallpaper_no_layer_shell, "gyrel: the Wayland compositor has no layer-shell (zwlr_layer_shell_v1), which --wallpaper needs (GNOME and Weston have none): run gyrel in a window there, or with --root on X11\n") \
    X(wallpaper_no_global, "gyrel: the Wayland compositor at %s offers no %s, which --wallpaper needs\n") \
    X(wallpaper_unknown_output, "gyrel: --output %s matches no output; the outputs are: %s\n") \
    X(wallpaper_no_wayland_egl, "gyrel: cannot draw the wallpaper: EGL has no Wayland platform (EGL_KHR_platform_wayland, which Mesa's libegl-mesa0 offers)\n") \
    X(wallpaper_egl_uninitialised, "gyrel: cannot draw the wallpaper: EGL cannot be initialised on the Wayland display: %s\n") \
    X(wallpaper_egl_needs_surface, "gyrel: cannot draw the wallpaper: EGL cannot make a context current without a surface (EGL_KHR_surfaceless_context)\n") \
    X(wallpaper_no_config, "gyrel: cannot draw the wallpaper: EGL has no configuration for OpenGL windows of 8-bit red, green and blue\n") \
    X(wallpaper_no_opengl, "gyrel: cannot draw the wallpaper: EGL offers no OpenGL: %s\n") \
    X(wallpaper_no_context, "gyrel: cannot draw the wallpaper: failed to create an OpenGL 4.3 core context: %s\n") \
    X(wallpaper_not_current, "gyrel: cannot draw the wallpaper: failed to make the OpenGL context current: %s\n") \
    X(wallpaper_no_surface, "gyrel: cannot draw the wallpaper on output %s at %d x %d: EGL cannot make its surface: %s\n") \
    X(wallpaper_not_shown, "gyrel: cannot show the wallpaper on output %s: %s\n") \
    /* Drawing offscreen. */ \
    X(offscreen_no_egl, "gyrel: cannot draw offscreen: no EGL implementation was found (Mesa's is the package libegl-mesa0)\n") \
    X(offscreen_no_surfaceless_platform, "gyrel: cannot draw offscreen: EGL has no surfaceless platform (EGL_MESA_platform_surfaceless, which Mesa's libegl-mesa0 offers)\n") \
    X(offscreen_no_display, "gyrel: cannot draw offscreen: no display on EGL's surfaceless platform: %s\n") \
    X(offscreen_uninitialised, "gyrel: cannot draw offscreen: EGL's surfaceless platform cannot be initialised: %s\n") \
    X(offscreen_needs_surface, "gyrel: cannot draw offscreen: EGL cannot make a context without a surface (%s)\n") \
    X(offscreen_no_opengl, "gyrel: cannot draw offscreen: EGL offers no OpenGL: %s\n") \
    X(offscreen_no_context, "gyrel: cannot draw offscreen: failed to create an OpenGL 4.3 core context: %s\n") \
    X(offscreen_not_current, "gyrel: cannot draw offscreen: failed to make the OpenGL context current: %s\n") \
    X(offscreen_no_memory, "gyrel: cannot draw offscreen at %d x %d: the framebuffer cannot be completed: no memory for its %.0f MiB\n") \
    X(offscreen_incomplete, "gyrel: cannot draw offscreen at %d x %d: the framebuffer cannot be completed: %s (0x%04X)\n") \
    X(offscreen_too_large, "gyrel: cannot draw offscreen at %d x %d: %s\n") \
    /* The GL context and the memory a run needs. */ \
    X(entry_points_unloaded, "gyrel: failed to load the OpenGL entry points\n") \
    X(points_unallocated, "gyrel: failed to allocate the point array\n") \
    X(points_unmapped, "gyrel: failed to map the point storage buffer\n") \
    X(out_of_memory, "gyrel: out of memory\n") \
    /* Standard output, told as the run ends. */ \
    X(write_error, "gyrel: write error: %s\n") \
    X(write_error_unknown, "gyrel: write error\n")

namespace message {
#define GYREL_MESSAGE_TEXT(name, text) inline constexpr char name[] = text;
GYREL_MESSAGES(GYREL_MESSAGE_TEXT)
#undef GYREL_MESSAGE_TEXT
}  // namespace message

struct message_entry {
    const char* name;
    const char* text;
};

inline constexpr message_entry all_messages[] = {
#define GYREL_MESSAGE_ENTRY(name, text) {#name, text},
    GYREL_MESSAGES(GYREL_MESSAGE_ENTRY)
#undef GYREL_MESSAGE_ENTRY
};
