/* The native-window output: GStreamer's own video sink (ximagesink,
 * xvimagesink, glimagesink or any sink with GstVideoOverlay) draws into a
 * window the application owns, with the sink's scaling and aspect handling.
 *
 * The hard part is the window's lifetime: it may go away while the player
 * lives on (a component removed, re-parented, its frame disposed). The sink
 * sits behind a valve in a bin of its own and starts detached: the valve
 * drops every frame and the sink is held in NULL (its state locked), so
 * that it opens no window of its own. Attaching gives it the window, lets
 * its state follow the pipeline's and opens the valve. Detaching closes the
 * valve and takes the sink down to NULL before it returns: the state change
 * waits until the streaming thread has left the sink, and in NULL the sink
 * has let go of the window (its X connection closed). So once detach has
 * returned, nothing draws into the window and it may be destroyed. The sink
 * never waits for a preroll (async off), so attaching or detaching never
 * holds the pipeline's state changes up.
 *
 * Threads: any; one lock per output serialises attach, detach, expose and
 * the queries. Never call from a streaming thread. */
#ifndef TESSEL_DISPLAY_WINDOW_H
#define TESSEL_DISPLAY_WINDOW_H

#include <gst/gst.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DisplayWindow DisplayWindow;

/* A detached output around a sink of factory sink_name; "auto" (or NULL)
 * picks xvimagesink where the X server has XVideo, else ximagesink. NULL
 * (WARNING logged) when the sink cannot be made or has no GstVideoOverlay. */
DisplayWindow *display_window_new(const char *sink_name);

/* The bin to give playbin as its video sink (a new reference). */
GstElement *display_window_bin(DisplayWindow *window);

/* Attaches to the window with native handle handle (an X11 window id), or
 * detaches with 0 (see above). Returns 1 when done. */
int display_window_set_handle(DisplayWindow *window, guintptr handle);

/* Redraws the last frame into the attached window (after an expose or a
 * resize); nothing while detached. */
void display_window_expose(DisplayWindow *window);

/* Frames the sink has rendered since the output was made. */
guint64 display_window_rendered(DisplayWindow *window);

/* The frame the sink shows last, converted to 32-bit BGRx (INT_SRGB words
 * on a little-endian machine), or NULL when it has none. */
GstSample *display_window_snapshot(DisplayWindow *window);

/* Detaches (when attached) and frees the output. The bin may live on in a
 * pipeline that still holds it. */
void display_window_free(DisplayWindow *window);

#ifdef __cplusplus
}
#endif

#endif
