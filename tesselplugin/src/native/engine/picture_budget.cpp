/* The size budget of a video picture, and its guard inside the pipeline.
 *
 * A stream's header alone decides how large its pictures are: a JPEG of a
 * few hundred bytes can declare 23168 x 23168, and the decoder would then
 * allocate gigabytes of picture buffers before the first frame reached the
 * video sink. The guard therefore watches the caps on every source pad
 * inside playbin (demuxers, parsers, decoders, converters). The first caps
 * that declare a picture beyond the budget post an error on the bus (Java
 * hears sendError, then FAILED) and block that pad for good: the caps event
 * never goes on, so the decoder behind it does not negotiate and allocates
 * no picture; close releases the block when it stops the pipeline (a state
 * change to NULL flushes every pad). The sink's caps and the frame gate
 * apply the same budget (engine_picture_fits). */
#include "engine_internal.h"

namespace {

/* Streaming thread: holds the pad once its caps were found too large. The
 * data waits until the pad is flushed (close). */
GstPadProbeReturn hold_oversized(GstPad *pad, GstPadProbeInfo *info, gpointer user_data)
{
    (void)pad;
    (void)info;
    (void)user_data;
    return GST_PAD_PROBE_OK;
}

/* The size that caps declare; FALSE when they name none. */
gboolean caps_picture_size(GstCaps *caps, gint *width, gint *height)
{
    if (!caps || gst_caps_get_size(caps) == 0)
        return FALSE;
    const GstStructure *s = gst_caps_get_structure(caps, 0);
    return gst_structure_get_int(s, "width", width) && gst_structure_get_int(s, "height", height);
}

/* Streaming thread: every downstream event of a source pad inside playbin.
 * Caps within the budget pass; the first that are not post the error and
 * make this pad block. */
GstPadProbeReturn check_caps(GstPad *pad, GstPadProbeInfo *info, gpointer user_data)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps *caps = NULL;
    gst_event_parse_caps(event, &caps);
    gint width = 0, height = 0;
    if (!caps_picture_size(caps, &width, &height) || engine_picture_fits(width, height))
        return GST_PAD_PROBE_OK;
    GstPlayerEngine *engine = static_cast<GstPlayerEngine *>(user_data);
    GstObject *element = gst_pad_get_parent(pad);
    TLOG(MSG_ERROR, "[%d]picture guard: ERROR: %s declares a %dx%d picture, over the budget of %dx%d and %d MB\n",
         engine->id, element ? GST_OBJECT_NAME(element) : "(element)", width, height, ENGINE_PICTURE_MAX_SIDE,
         ENGINE_PICTURE_MAX_SIDE, ENGINE_PICTURE_MAX_BYTES >> 20);
    GError *error = g_error_new(GST_STREAM_ERROR, GST_STREAM_ERROR_FORMAT,
                                "The video picture is too large: %dx%d (at most %dx%d and %d MB of pixels)", width,
                                height, ENGINE_PICTURE_MAX_SIDE, ENGINE_PICTURE_MAX_SIDE, ENGINE_PICTURE_MAX_BYTES >> 20);
    gst_element_post_message(GST_ELEMENT(element ? element : GST_OBJECT(pad)),
                             gst_message_new_error(element ? element : GST_OBJECT(pad), error,
                                                   "the stream was stopped before its pictures were allocated"));
    g_error_free(error);
    if (element)
        gst_object_unref(element);
    /* Added from inside the probe: the pad runs its probes again from the
     * start and this one holds the caps event (and all that follows). */
    gst_pad_add_probe(pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM),
                      hold_oversized, NULL, NULL);
    return GST_PAD_PROBE_REMOVE;
}

void watch_pad(GstPad *pad, GstPlayerEngine *engine)
{
    if (GST_PAD_DIRECTION(pad) == GST_PAD_SRC)
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, check_caps, engine, NULL);
}

/* Streaming or application thread: a pad that appears later (demuxers). */
void pad_added(GstElement *element, GstPad *pad, gpointer user_data)
{
    (void)element;
    watch_pad(pad, static_cast<GstPlayerEngine *>(user_data));
}

void watch_existing_pad(const GValue *value, gpointer user_data)
{
    watch_pad(GST_PAD(g_value_get_object(value)), static_cast<GstPlayerEngine *>(user_data));
}

/* Any thread that adds an element somewhere inside playbin. */
void element_added(GstBin *bin, GstBin *sub_bin, GstElement *element, gpointer user_data)
{
    (void)bin;
    (void)sub_bin;
    g_signal_connect(element, "pad-added", G_CALLBACK(pad_added), user_data);
    GstIterator *pads = gst_element_iterate_src_pads(element);
    while (gst_iterator_foreach(pads, watch_existing_pad, user_data) == GST_ITERATOR_RESYNC)
        gst_iterator_resync(pads);
    gst_iterator_free(pads);
}

} // namespace

extern "C" {

int engine_picture_fits(gint width, gint height)
{
    return width > 0 && height > 0 && width <= ENGINE_PICTURE_MAX_SIDE && height <= ENGINE_PICTURE_MAX_SIDE &&
           static_cast<gint64>(width) * height * 4 <= ENGINE_PICTURE_MAX_BYTES;
}

void engine_guard_picture_size(GstPlayerEngine *engine, GstElement *pipeline)
{
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(element_added), engine);
}

}
