/* Volume and balance. The volume is never stored in the engine: it lives in
 * the audio sink when that sink has a "volume" property, otherwise in
 * playbin's own "volume". Balance is accepted and ignored. */
#include "engine_internal.h"

namespace {

/* The element holding the volume, with a reference of ours; NULL when the
 * engine has no pipeline. Java thread. */
GstElement *volume_element(GstPlayerEngine *engine)
{
    if (!engine || !engine->impl || !engine_pipeline(engine))
        return NULL;
    GstElement *sink = NULL;
    g_object_get(engine_pipeline(engine), "audio-sink", &sink, NULL);
    if (sink && g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "volume"))
        return sink;
    if (sink)
        gst_object_unref(sink);
    return GST_ELEMENT(gst_object_ref(engine_pipeline(engine)));
}

} // namespace

extern "C" {

/* 0.0 when there is no pipeline. */
TESSEL_EXPORT gdouble GstPlayerGetVolume(GstPlayerEngine *engine)
{
    const gint id = engine ? engine->id : 0;
    TLOG(MSG_TRACE1, "[%d]--> GstPlayerGetVolume\n", id);
    gdouble volume = 0.0;
    GstElement *element = volume_element(engine);
    if (element) {
        g_object_get(element, "volume", &volume, NULL);
        gst_object_unref(element);
    }
    TLOG(MSG_DEBUG1, "[%d]GstPlayerGetVolume got volume=%lf\n", id, volume);
    TLOG(MSG_TRACE1, "[%d]GstPlayerGetVolume --> volume=%lf\n", id, volume);
    return volume;
}

/* Returns the volume passed in; without a pipeline it has no effect. */
TESSEL_EXPORT gdouble GstPlayerSetVolume(GstPlayerEngine *engine, gdouble volume)
{
    const gint id = engine ? engine->id : 0;
    TLOG(MSG_DEBUG1, "[%d]--> GstPlayerSetVolume\n", id);
    GstElement *element = volume_element(engine);
    if (element) {
        g_object_set(element, "volume", volume, NULL);
        gst_object_unref(element);
    }
    TLOG(MSG_DEBUG1, "[%d]GstPlayerSetVolume set volume=%lf\n", id, volume);
    TLOG(MSG_TRACE1, "[%d]GstPlayerSetVolume -->\n", id);
    return volume;
}

TESSEL_EXPORT int GstPlayerSetBalance(GstPlayerEngine *engine, gfloat balance)
{
    (void)balance;
    const gint id = engine ? engine->id : 0;
    TLOG(MSG_DEBUG1, "[%d]--> GstPlayerSetBalance\n", id);
    TLOG(MSG_TRACE1, "[%d]GstPlayerSetBalance-->\n", id);
    return 0;
}

TESSEL_EXPORT int GstPlayerGetBalance(GstPlayerEngine *engine)
{
    const gint id = engine ? engine->id : 0;
    TLOG(MSG_DEBUG1, "[%d]--> GstPlayerGetBalance\n", id);
    TLOG(MSG_TRACE1, "[%d]GstPlayerGetBalance-->\n", id);
    return 0;
}

}
