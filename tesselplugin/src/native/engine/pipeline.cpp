/* The engine's GStreamer side: building the playbin pipeline with its video
 * and audio sinks, running the player's main loop, and closing it. */
#include <gst/base/gstbasesink.h>
#include <gst/video/video.h>
#include <string.h>

#include "engine_internal.h"

namespace {

/* The raw formats the converter reads, in system memory, at most the
 * budget's size a side: playbin converts whatever else a decoder produces
 * before it reaches the sink. */
#define VIDEO_SINK_SIDE G_STRINGIFY(ENGINE_PICTURE_MAX_SIDE)
const char VIDEO_SINK_CAPS[] = "video/x-raw(memory:SystemMemory),format=(string){I420,YV12,NV12,NV21,Y42B,Y444,"
                               "YUY2,UYVY,GRAY8,BGRx,RGBx,xRGB,xBGR,BGRA,RGBA,ARGB,ABGR,RGB,BGR,I420_10LE,P010_10LE},"
                               "width=(int)[1," VIDEO_SINK_SIDE "],height=(int)[1," VIDEO_SINK_SIDE "]";

struct VideoSink {
    GstElement *bin;      /* what playbin gets as "video-sink"; floating until set */
    GstElement *fakesink; /* "javavideosink", owned by bin */
};

/* Streaming thread: answers the allocation query at the video sink that
 * buffers may carry a GstVideoMeta, so that a decoder that pads its frames
 * hands them over as they are instead of copying them into the default
 * layout (the hand-off reads the planes where the meta says they are). */
GstPadProbeReturn accept_video_meta(GstPad *pad, GstPadProbeInfo *info, gpointer user_data)
{
    (void)pad;
    (void)user_data;
    GstQuery *query = GST_PAD_PROBE_INFO_QUERY(info);
    if (query && GST_QUERY_TYPE(query) == GST_QUERY_ALLOCATION &&
        !gst_query_find_allocation_meta(query, GST_VIDEO_META_API_TYPE, NULL))
        gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, NULL);
    return GST_PAD_PROBE_OK;
}

/* A bin of capsfilter ! fakesink "javavideosink" behind a ghost pad. Returns
 * FALSE with nothing left allocated when an element cannot be made;
 * fakesink_missing tells which message applies. */
gboolean make_video_sink(VideoSink *out, gboolean *fakesink_missing)
{
    GstElement *fakesink = gst_element_factory_make("fakesink", "javavideosink");
    *fakesink_missing = fakesink == NULL;
    GstElement *filter = gst_element_factory_make("capsfilter", NULL);
    GstElement *bin = gst_bin_new("javavideobin");
    GstCaps *caps = gst_caps_from_string(VIDEO_SINK_CAPS);
    if (!fakesink || !filter || !bin || !caps) {
        if (fakesink)
            gst_object_unref(gst_object_ref_sink(fakesink));
        if (filter)
            gst_object_unref(gst_object_ref_sink(filter));
        if (bin)
            gst_object_unref(gst_object_ref_sink(bin));
        if (caps)
            gst_caps_unref(caps);
        return FALSE;
    }
    g_object_set(filter, "caps", caps, NULL);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(bin), filter, fakesink, NULL);
    gst_element_link(filter, fakesink);
    GstPad *sink_pad = gst_element_get_static_pad(fakesink, "sink");
    gst_pad_add_probe(sink_pad, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, accept_video_meta, NULL, NULL);
    gst_object_unref(sink_pad);
    GstPad *target = gst_element_get_static_pad(filter, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", target));
    gst_object_unref(target);
    out->bin = bin;
    out->fakesink = fakesink;
    return TRUE;
}

/* The first of pulsesink, alsasink and osssink that can be made and can open
 * its device (reach READY), returned with a reference of ours; NULL when none
 * is usable. A sink that exists but has no server or card is dropped. */
GstElement *make_audio_sink(GstPlayerEngine *engine)
{
    static const struct {
        const char *factory;
        const char *message;
    } candidates[] = {
        {"pulsesink", "[%d]GstPlayerOpen: Creating Pulse Audio sink\n"},
        {"alsasink", "[%d]GstPlayerOpen: Failed, creating Alsa Audio sink\n"},
        {"osssink", "[%d]GstPlayerOpen: Failed, creating OSS Audio sink\n"},
    };
    for (const auto &candidate : candidates) {
        TLOG(MSG_DEBUG2, candidate.message, engine->id);
        GstElement *sink = gst_element_factory_make(candidate.factory, NULL);
        if (!sink)
            continue;
        gst_object_ref_sink(sink);
        const gboolean usable = gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
        /* Back to NULL either way: playbin opens the device again when it
         * needs it. */
        gst_element_set_state(sink, GST_STATE_NULL);
        if (usable)
            return sink;
        TLOG(MSG_DEBUG2, "[%d]GstPlayerOpen: %s cannot open its device\n", engine->id, candidate.factory);
        gst_object_unref(sink);
    }
    return NULL;
}

/* The audio sink of a machine without a usable sound device: a fakesink
 * that keeps to the clock, so that audio is decoded and the media plays in
 * real time, silently, with position, duration and end of media as with a
 * device. Floating; NULL when fakesink is missing. */
GstElement *make_null_audio_sink(void)
{
    GstElement *sink = gst_element_factory_make("fakesink", "nullaudiosink");
    if (sink)
        g_object_set(sink, "sync", TRUE, NULL);
    return sink;
}

/* A pause request that failed at once usually left its reason on the bus
 * (no handler for the URI's scheme, a file that cannot be read): the first
 * error goes to Java before the pipeline goes. */
void report_open_error(GstPlayerEngine *engine, GstElement *pipeline)
{
    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    GstMessage *error = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    if (error) {
        engine_report_error(engine, GstPlayerCurrentEnv(), error);
        gst_message_unref(error);
    }
}

/* Failure path of open: the pipeline (with the sinks it holds) and the loop
 * go. Neither was ever published in impl, so no other thread can hold them. */
void take_down(GstPlayerEngine *engine, GstElement *pipeline, GMainLoop *loop)
{
    TLOG(MSG_DEBUG1, "[%d]GstPlayerOpen: Nulling pipeline\n", engine->id);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    engine_stop_watching_for_errors(pipeline);
    gst_object_unref(pipeline);
    g_main_loop_unref(loop);
    ENGINE_STORE(engine->open_claimed, 0);
}

} // namespace

extern "C" {

/* Java thread. */
TESSEL_EXPORT int GstPlayerOpen(GstPlayerEngine *engine, const char *uri, int unused)
{
    (void)unused;
    if (!engine || !engine->impl || !uri) {
        TLOG(MSG_ERROR, "GstPlayerOpen: ERROR: needs a created engine (handle %p) and a URI\n", (void *)engine);
        return 0;
    }
    TLOG(MSG_DEBUG1, "[%d]--> GstPlayerOpen: uri is \"%s\"\n", engine->id, uri);
    /* One open per engine: of two racing opens exactly one goes on. */
    if (__atomic_exchange_n(&engine->open_claimed, 1, __ATOMIC_ACQ_REL) != 0) {
        TLOG(MSG_ERROR, "[%d]GstPlayerOpen: ERROR: player was opened before\n", engine->id);
        return 0;
    }
    if (!g_str_has_prefix(uri, "file:"))
        engine_prepare_network_sources();
    TLOG(MSG_DEBUG2, "[%d]GstPlayerOpen: Creating main loop\n", engine->id);
    /* A context of the player's own: its bus watch is dispatched by its
     * own loop thread only, so that a player stuck in a call-back holds up
     * no other player (player_lifetime.h). */
    GMainContext *context = g_main_context_new();
    GMainLoop *loop = g_main_loop_new(context, FALSE);
    g_main_context_unref(context);
    if (!loop) {
        TLOG(MSG_CRITICAL, "[%d]GstPlayerOpen: CRITICAL: g_main_loop_new failed to make main loop\n", engine->id);
        ENGINE_STORE(engine->open_claimed, 0);
        return 0;
    }
    TLOG(MSG_DEBUG2, "[%d]GstPlayerOpen: Creating playbin\n", engine->id);
    GstElement *pipeline = gst_element_factory_make("playbin", "play");
    if (!pipeline) {
        TLOG(MSG_CRITICAL, "[%d]GstPlayerOpen: CRITICAL: gst_element_factory_make failed to make playbin (base plugins installed?)\n",
             engine->id);
        g_main_loop_unref(loop);
        ENGINE_STORE(engine->open_claimed, 0);
        return 0;
    }
    gst_object_ref_sink(pipeline);
    TLOG(MSG_DEBUG2, "[%d]GstPlayerOpen: Creating fake video sink\n", engine->id);
    VideoSink video = {NULL, NULL};
    gboolean fakesink_missing = FALSE;
    if (!make_video_sink(&video, &fakesink_missing)) {
        if (fakesink_missing)
            TLOG(MSG_CRITICAL, "[%d]GstPlayerOpen: CRITICAL: gst_element_factory_make failed to make fakesink (base plugins installed?)\n",
                 engine->id);
        else
            TLOG(MSG_CRITICAL, "[%d]GstPlayerOpen: CRITICAL: failed to make the video sink bin (base plugins installed?)\n",
                 engine->id);
        take_down(engine, pipeline, loop);
        return 0;
    }
    GstElement *audio = make_audio_sink(engine);
    if (!audio)
        TLOG(MSG_WARNING, "[%d]GstPlayerOpen: Failed to create any type of audio sink\n", engine->id);

    TLOG(MSG_DEBUG2, "[%d]GstPlayerOpen: Setting playbin to synchronise to video sink\n", engine->id);
    gst_base_sink_set_sync(GST_BASE_SINK(video.fakesink), TRUE);
    /* With a native-window output, the video goes to its sink instead. */
    GstElement *window_sink = engine_window_video_sink(engine);
    if (window_sink != NULL) {
        gst_object_unref(gst_object_ref_sink(video.bin));
        video.bin = window_sink;
    }
    if (audio) {
        TLOG(MSG_DEBUG2, "[%d]GstPlayerOpen: Adding video and audio sinks to playbin pipeline\n", engine->id);
        g_object_set(pipeline, "uri", uri, "video-sink", video.bin, "audio-sink", audio, NULL);
        gst_object_unref(audio); /* playbin holds it now */
        if (window_sink != NULL)
            gst_object_unref(window_sink);
    } else {
        TLOG(MSG_DEBUG2, "[%d]GstPlayerOpen: Adding video sink (only) to playbin pipeline\n", engine->id);
        GstElement *null_audio = make_null_audio_sink();
        g_object_set(pipeline, "uri", uri, "video-sink", video.bin, NULL);
        if (window_sink != NULL)
            gst_object_unref(window_sink);
        if (null_audio)
            g_object_set(pipeline, "audio-sink", null_audio, NULL);
    }
    /* Mute and external subtitles that Java set before the open. */
    g_object_set(pipeline, "mute", (gboolean)g_atomic_int_get(&engine->muted), NULL);
    engine_mutex_lock(&engine->info_lock);
    if (engine->suburi)
        g_object_set(pipeline, "suburi", engine->suburi, NULL);
    engine_mutex_unlock(&engine->info_lock);

    TLOG(MSG_DEBUG1, "[%d]GstPlayerOpen: Setting up pixel converters\n", engine->id);
    engine_forget_media_facts(engine);
    engine_set_player_state(engine, PLAYER_REALIZED);
    engine_mutex_lock(&engine->frame_lock);
    GstBuffer *stale = engine->javaSinkPriv.current_frame;
    engine->javaSinkPriv.current_frame = NULL;
    GstBuffer *stale_decoded = engine_take_decoded_buffer(engine);
    engine->frame_size = 0;
    engine_mutex_unlock(&engine->frame_lock);
    if (stale)
        gst_buffer_unref(stale);
    if (stale_decoded)
        gst_buffer_unref(stale_decoded);

    TLOG(MSG_DEBUG1, "[%d]GstPlayerOpen: Registering signal handlers and handoffs\n", engine->id);
    if (window_sink == NULL) {
        g_object_set(video.fakesink, "signal-handoffs", TRUE, NULL);
        g_signal_connect(video.fakesink, "handoff", G_CALLBACK(handoff_callback), engine);
        g_signal_connect(video.fakesink, "preroll-handoff", G_CALLBACK(preroll_handoff_callback), engine);
    }

    /* The hand-offs may run as soon as the pause is requested; they post
     * through the sink's own pipeline, so that nothing is published before
     * the open has succeeded. */
    engine_watch_for_errors(engine, pipeline);
    engine_guard_picture_size(engine, pipeline);
    TLOG(MSG_DEBUG1, "[%d]GstPlayerOpen: Pausing pipeline\n", engine->id);
    if (gst_element_set_state(pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        TLOG(MSG_CRITICAL, "[%d]GstPlayerOpen: CRITICAL: gst_element_set_state \"PAUSED\" failed\n", engine->id);
        report_open_error(engine, pipeline);
        take_down(engine, pipeline, loop);
        return 0;
    }
    engine_set_state(engine, GST_STATE_PAUSED);

    /* Only now may other threads see the pipeline and the loop: a failed
     * open never hands them a pipeline that it then destroys. Published
     * before the watch is attached: a dispatch that finds no pipeline takes
     * the player for closed and drops its watch. */
    ENGINE_STORE(engine->impl->loop, loop);
    ENGINE_STORE(engine->impl->pipeline, pipeline);
    TLOG(MSG_DEBUG1, "[%d]GstPlayerOpen: Registering bus callback\n", engine->id);
    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    engine_add_bus_watch(engine, bus);
    gst_object_unref(bus);
    TLOG(MSG_DEBUG1, "[%d]GstPlayerOpen -->\n", engine->id);
    return 1;
}

GstStateChangeReturn engine_close_pipeline(GstPlayerEngine *engine)
{
    GstElement *pipeline = engine_pipeline(engine);
    /* Joins the streaming threads: no hand-off runs after this. */
    const GstStateChangeReturn ret = gst_element_set_state(pipeline, GST_STATE_NULL);
    engine_stop_watching_for_errors(pipeline);
    engine_remove_bus_watch(engine);
    TLOG(MSG_DEBUG1, "[%d]GstPlayerClose: unrefing element chain\n", engine->id);
    ENGINE_STORE(engine->impl->pipeline, NULL);
    gst_object_unref(pipeline);
    return ret;
}

/* Java thread, or the main-loop thread from inside a call-back. Never a
 * streaming thread: the NULL state change waits for those to stop. */
TESSEL_EXPORT int GstPlayerClose(GstPlayerEngine *engine)
{
    if (engine)
        TLOG(MSG_DEBUG1, "[%d]--> GstPlayerClose\n", engine->id);
    ENGINE_CHECK_OR_RETURN(engine, "GstPlayerClose", 0);
    if (engine_player_state(engine) < PLAYER_REALIZED) {
        TLOG(MSG_WARNING, "[%d]GstPlayerClose: ERROR: player is not realized\n", engine->id);
        return 0;
    }
    if (engine_in_own_handoff(engine)) {
        /* Stopping the pipeline waits for this very thread: refuse. */
        TLOG(MSG_ERROR, "[%d]GstPlayerClose: ERROR: cannot close the player from its video thread\n", engine->id);
        return 0;
    }
    TLOG(MSG_DEBUG1, "[%d]GstPlayerClose: Nulling pipeline\n", engine->id);
    int result = 1;
    if (engine_close_pipeline(engine) == GST_STATE_CHANGE_FAILURE) {
        TLOG(MSG_ERROR, "[%d]GstPlayerClose: ERROR: gst_element_set_state GST_STATE_NULL failed!\n", engine->id);
        result = 0;
    }
    engine_set_state(engine, GST_STATE_NULL);
    TLOG(MSG_DEBUG1, "[%d]GstPlayerClose -->\n", engine->id);
    return result;
}

/* Blocks the calling Java thread in the player's loop until it is quit.
 * The player's context is this thread's default while it runs, so that
 * what GLib and GStreamer attach to the thread default from inside a
 * dispatch stays with this player. */
TESSEL_EXPORT void GstPlayerRunMainLoop(GstPlayerEngine *engine)
{
    GMainLoop *loop = engine && engine->impl ? engine_loop(engine) : NULL;
    if (!loop)
        return;
    g_main_loop_ref(loop);
    GMainContext *context = g_main_loop_get_context(loop);
    g_main_context_push_thread_default(context);
    g_main_loop_run(loop);
    g_main_context_pop_thread_default(context);
    g_main_loop_unref(loop);
}

/* Any thread. */
TESSEL_EXPORT void GstPlayerStopMainLoop(GstPlayerEngine *engine)
{
    TLOG(MSG_TRACE1, "--> [%d]GstPlayerStopMainLoop \n", engine ? engine->id : 0);
    if (engine && engine->impl && engine_loop(engine)) {
        TLOG(MSG_DEBUG1, "[%d]GstPlayerStopMainLoop gmainloopquit \n", engine->id);
        g_main_loop_quit(engine_loop(engine));
    }
    TLOG(MSG_TRACE1, " [%d]GstPlayerStopMainLoop -->\n", engine ? engine->id : 0);
}

}
