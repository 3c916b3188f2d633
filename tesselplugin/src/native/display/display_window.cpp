/* The native-window output (display_window.h). */
#include "display_window.h"

#include <gst/video/video.h>
#include <gst/video/videooverlay.h>

#include <initializer_list>

#include "tessel_log.h"

struct DisplayWindow {
    GMutex lock;          /* guards everything below and the sink's state changes */
    GstElement *bin;      /* valve ! sink behind a ghost pad; one reference ours */
    GstElement *valve;    /* owned by bin */
    GstElement *sink;     /* owned by bin; one more reference ours */
    guintptr handle;      /* the attached window, 0 while detached */
    guint64 rendered_before; /* frames rendered before the sink last went to NULL */
};

namespace {

/* The sink of factory name, in NULL; NULL when it cannot be made. "auto":
 * xvimagesink when it can open the X server's XVideo port, else ximagesink. */
GstElement *make_sink(const char *name)
{
    if (name != NULL && g_strcmp0(name, "auto") != 0)
        return gst_element_factory_make(name, NULL);
    GstElement *xv = gst_element_factory_make("xvimagesink", NULL);
    if (xv != NULL) {
        /* READY opens the display and looks for an XVideo adaptor. */
        const gboolean usable = gst_element_set_state(xv, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
        gst_element_set_state(xv, GST_STATE_NULL);
        if (usable)
            return xv;
        gst_object_unref(gst_object_ref_sink(xv));
    }
    return gst_element_factory_make("ximagesink", NULL);
}

/* Caller holds window->lock. Frames the sink rendered since it last left NULL. */
guint64 rendered_now(DisplayWindow *window)
{
    GstStructure *stats = NULL;
    guint64 rendered = 0;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(window->sink), "stats"))
        g_object_get(window->sink, "stats", &stats, NULL);
    if (stats != NULL) {
        gst_structure_get_uint64(stats, "rendered", &rendered);
        gst_structure_free(stats);
    }
    return rendered;
}

/* Caller holds window->lock. */
void detach(DisplayWindow *window)
{
    g_object_set(window->valve, "drop", TRUE, NULL);
    window->rendered_before += rendered_now(window);
    gst_element_set_locked_state(window->sink, TRUE);
    /* Returns once the streaming thread has left the sink; in NULL the sink
     * has closed its connection and forgotten the window. */
    gst_element_set_state(window->sink, GST_STATE_NULL);
    window->handle = 0;
}

} // namespace

extern "C" {

DisplayWindow *display_window_new(const char *sink_name)
{
    GstElement *sink = make_sink(sink_name);
    if (sink == NULL || !GST_IS_VIDEO_OVERLAY(sink)) {
        TLOG(MSG_WARNING, "display_window_new: WARNING: no video sink \"%s\" that draws into a given window\n",
             sink_name ? sink_name : "auto");
        if (sink)
            gst_object_unref(gst_object_ref_sink(sink));
        return NULL;
    }
    GstElement *valve = gst_element_factory_make("valve", NULL);
    GstElement *bin = gst_bin_new(NULL);
    if (valve == NULL || bin == NULL) {
        TLOG(MSG_WARNING, "display_window_new: WARNING: cannot make the valve or the bin\n");
        for (GstElement *e : {sink, valve, bin})
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        return NULL;
    }
    DisplayWindow *window = g_new0(DisplayWindow, 1);
    g_mutex_init(&window->lock);
    window->bin = GST_ELEMENT(gst_object_ref_sink(bin));
    window->valve = valve;
    window->sink = GST_ELEMENT(gst_object_ref(sink));
    g_object_set(valve, "drop", TRUE, NULL);
    /* The sink does not wait for a preroll (attach and detach never hold the
     * pipeline up), handles no X events itself (the component asks for the
     * redraws), and keeps the picture's aspect. */
    g_object_set(sink, "async", FALSE, NULL);
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "handle-events"))
        g_object_set(sink, "handle-events", FALSE, NULL);
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "force-aspect-ratio"))
        g_object_set(sink, "force-aspect-ratio", TRUE, NULL);
    gst_element_set_locked_state(sink, TRUE);
    gst_bin_add_many(GST_BIN(bin), valve, sink, NULL);
    gst_element_link(valve, sink);
    GstPad *in = gst_element_get_static_pad(valve, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", in));
    gst_object_unref(in);
    TLOG(MSG_DEBUG1, "display_window_new: sink %s\n", GST_OBJECT_NAME(gst_element_get_factory(sink)));
    return window;
}

GstElement *display_window_bin(DisplayWindow *window)
{
    return GST_ELEMENT(gst_object_ref(window->bin));
}

int display_window_set_handle(DisplayWindow *window, guintptr handle)
{
    g_mutex_lock(&window->lock);
    if (window->handle != 0)
        detach(window);
    if (handle != 0) {
        gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(window->sink), handle);
        window->handle = handle;
        gst_element_set_locked_state(window->sink, FALSE);
        /* Outside a pipeline, or in a NULL one, the sink stays in NULL and
         * follows the pipeline's next state change. */
        gst_element_sync_state_with_parent(window->sink);
        g_object_set(window->valve, "drop", FALSE, NULL);
    }
    g_mutex_unlock(&window->lock);
    return 1;
}

void display_window_expose(DisplayWindow *window)
{
    g_mutex_lock(&window->lock);
    if (window->handle != 0)
        gst_video_overlay_expose(GST_VIDEO_OVERLAY(window->sink));
    g_mutex_unlock(&window->lock);
}

guint64 display_window_rendered(DisplayWindow *window)
{
    g_mutex_lock(&window->lock);
    const guint64 rendered = window->rendered_before + (window->handle != 0 ? rendered_now(window) : 0);
    g_mutex_unlock(&window->lock);
    return rendered;
}

GstSample *display_window_snapshot(DisplayWindow *window)
{
    GstSample *last = NULL;
    g_mutex_lock(&window->lock);
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(window->sink), "last-sample"))
        g_object_get(window->sink, "last-sample", &last, NULL);
    g_mutex_unlock(&window->lock);
    if (last == NULL)
        return NULL;
    GstCaps *bgrx = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", NULL);
    GError *error = NULL;
    GstSample *converted = gst_video_convert_sample(last, bgrx, 5 * GST_SECOND, &error);
    gst_caps_unref(bgrx);
    gst_sample_unref(last);
    if (converted == NULL) {
        TLOG(MSG_WARNING, "display_window_snapshot: WARNING: cannot convert the last frame: %s\n",
             error ? error->message : "?");
        g_clear_error(&error);
    }
    return converted;
}

void display_window_free(DisplayWindow *window)
{
    if (window == NULL)
        return;
    g_mutex_lock(&window->lock);
    if (window->handle != 0)
        detach(window);
    g_mutex_unlock(&window->lock);
    gst_object_unref(window->sink);
    gst_object_unref(window->bin);
    g_mutex_clear(&window->lock);
    g_free(window);
}

}
