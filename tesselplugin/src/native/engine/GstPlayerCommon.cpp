/* The engine record and its lifecycle: process start-up, creation and
 * release of a player. */
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>

#include <gio/gio.h>
#include <gst/video/video.h>

#include "engine_internal.h"
#include "host_vm.h"

namespace {

/* Engine numbers: first engine 1; never reused. */
std::atomic<gint> global_id{0};
/* Set by the first GstPlayerInit, before anything else it does. */
std::atomic<bool> init_started{false};

} // namespace

extern "C" {

/* The JVM's SIGPIPE handler as it was before GStreamer started; written
 * once by GstPlayerInit before any player exists. */
static struct sigaction jvm_sigpipe;
static std::atomic<bool> have_jvm_sigpipe{false};
static std::once_flag gsocket_set_up;

/* GIO's socket class ignores SIGPIPE process-wide when it is first set up
 * (a network source's first connection, on a streaming thread), replacing
 * the JVM's handler. Before the first network URI is opened the class is
 * set up here, once, and the JVM's handler put back at once (players of
 * local files never set it up). GIO sends with MSG_NOSIGNAL, so it needs no
 * ignored SIGPIPE. Java thread. */
void engine_prepare_network_sources(void)
{
    std::call_once(gsocket_set_up, [] {
        g_type_class_unref(g_type_class_ref(G_TYPE_SOCKET));
        if (have_jvm_sigpipe.load())
            sigaction(SIGPIPE, &jvm_sigpipe, NULL);
    });
}

/* Any thread; only the first call does anything. */
TESSEL_EXPORT void GstPlayerInit(JNIEnv *env)
{
    if (init_started.exchange(true))
        return;
    init_converter_tables();
    /* GStreamer's segfault trap would replace the JVM's SIGSEGV handler
     * while it loads a plugin; the JVM uses SIGSEGV itself (safepoint polls,
     * implicit null checks), so a fault there would end the process. */
    gst_segtrap_set_enabled(FALSE);
    have_jvm_sigpipe.store(sigaction(SIGPIPE, NULL, &jvm_sigpipe) == 0);
    gst_init(NULL, NULL);
    JavaVM *vm = NULL;
    jint rc = env ? env->GetJavaVM(&vm) : JNI_ERR;
    if (rc != 0) {
        engine_set_java_vm(NULL);
        TLOG(MSG_ERROR, "ERROR: ...GstPlayerInit: Failed to get JVM (error %d)\n", (int)rc);
    } else {
        engine_set_java_vm(vm);
    }
}

/* Writes the defaults into every field but id, current_frame, impl and the
 * synchronisation fields; drops a leftover current frame. */
void GPEreset(GstPlayerEngine *engine)
{
    if (!engine)
        return;
    engine->media_format = NULL;
    engine->pixel_format = -1;
    engine->frame_width = -1;
    engine->frame_height = -1;
    engine->video_width = -1;
    engine->video_height = -1;
    engine_set_start_time(engine, 0);
    engine_set_rate(engine, 1.0);
    engine_set_state(engine, GST_STATE_NULL);
    engine_set_buffering_paused(engine, 0);
    engine->converter = NULL;
    engine_set_player_state(engine, PLAYER_CREATED);
    engine->frame_size = 0;
    engine->par_n = 1;
    engine->par_d = 1;
    engine->stream_colours = 0;
    if (engine->stream_caps)
        gst_caps_unref(engine->stream_caps);
    engine->stream_caps = NULL;
    if (engine->stream_info)
        gst_video_info_free(engine->stream_info);
    engine->stream_info = NULL;
    if (engine->javaSinkPriv.current_frame) {
        TLOG(MSG_WARNING,
             "GPEreset: WARNING: Video Engine %p javaSinkPriv.current_frame (%p) not NULL, may be a leak?\n",
             (void *)engine, (void *)engine->javaSinkPriv.current_frame);
        gst_mini_object_unref(GST_MINI_OBJECT_CAST(engine->javaSinkPriv.current_frame));
        engine->javaSinkPriv.current_frame = NULL;
    }
    if (engine->javaSinkPriv.decoded.buffer)
        gst_buffer_unref(engine_take_decoded_buffer(engine));
    if (engine->impl) {
        TLOG(MSG_WARNING, "GPEreset: WARNING: Video Engine %p impl pointer (%p) not NULL, may be a leak?\n",
             (void *)engine, (void *)engine->impl);
        engine->impl = NULL;
    }
}

TESSEL_EXPORT GstPlayerEngine *GPEcreateEngine(void)
{
    TLOG(MSG_TRACE1, "--> GPEcreateEngine\n");
    GstPlayerEngine *engine = g_try_new0(GstPlayerEngine, 1);
    if (!engine)
        return NULL;
    g_mutex_init(&engine->frame_lock);
    g_mutex_init(&engine->info_lock);
    g_mutex_init(&engine->seek_lock);
    engine->pending_seek = -1;
    engine->stop_time = -1; /* to the end; looping (0) and key_unit_seek (0) from g_try_new0 */
    GPEreset(engine);
    engine->id = global_id.fetch_add(1) + 1;
    TLOG(MSG_DEBUG1, "[%d]GPEcreateEngine: Created GStreamer engine %p\n", engine->id, (void *)engine);
    return engine;
}

TESSEL_EXPORT void GPEdestroyEngine(GstPlayerEngine *engine)
{
    TLOG(MSG_TRACE1, "--> GPEdestroyEngine\n");
    if (!engine)
        return;
    const gint id = engine->id;
    GPEreset(engine);
    /* Whatever release left behind; nothing else refers to these now.
     * Stores that Java still has views of live on (frame_store.h). */
    engine_free_retired(engine, GstPlayerCurrentEnv());
    g_mutex_clear(&engine->frame_lock);
    engine_forget_media_facts(engine);
    g_mutex_clear(&engine->info_lock);
    g_mutex_clear(&engine->seek_lock);
    g_free(engine->suburi);
    engine->suburi = NULL;
    if (!engine_hand_record_to_bus_watch(engine))
        g_free(engine);
    TLOG(MSG_DEBUG1, "[%d]GPEdestroyEngine: Destroyed GStreamer engine %p\n", id, (void *)engine);
}

TESSEL_EXPORT int GstPlayerCreate(GstPlayerEngine **handle)
{
    TLOG(MSG_DEBUG1, "--> GstPlayerCreate\n");
    if (!handle) {
        TLOG(MSG_ERROR, "GstPlayerCreate: ERROR: no variable for the handle\n");
        return 0;
    }
    GstPlayerEngine *engine = GPEcreateEngine();
    if (!engine) {
        TLOG(MSG_CRITICAL, "GstPlayerCreate: CRITICAL: Failed to allocate GstPlayer engine\n");
        return 0;
    }
    engine->impl = g_try_new0(GstPlayerImpl, 1);
    if (!engine->impl) {
        TLOG(MSG_CRITICAL, "[%d]GstPlayerCreate: CRITICAL: Failed to allocate GstPlayerImpl\n", engine->id);
        GPEdestroyEngine(engine);
        return 0;
    }
    *handle = engine;
    engine_set_cached_position(engine->impl, 0);
    TLOG(MSG_DEBUG1, "[%d]GstPlayerCreate -->\n", engine->id);
    return 1;
}

/* Java thread. Releases everything the engine owns, then the engine. An
 * engine that is still open is closed first: its streaming threads and bus
 * watch would otherwise call into the freed record. */
TESSEL_EXPORT int GstPlayerRelease(GstPlayerEngine **handle)
{
    if (!handle || !*handle) {
        TLOG(MSG_DEBUG1, "--> GstPlayerRelease: no engine, nothing to release\n");
        return 1;
    }
    GstPlayerEngine *engine = *handle;
    TLOG(MSG_DEBUG1, "[%d]--> GstPlayerRelease\n", engine->id);
    if (engine->impl && engine_pipeline(engine) && engine_in_own_handoff(engine)) {
        /* The open pipeline cannot be stopped from its own streaming thread;
         * freeing the engine under it would crash. */
        TLOG(MSG_ERROR, "[%d]GstPlayerRelease: ERROR: cannot release an open player from its video thread\n",
             engine->id);
        return 0;
    }
    JNIEnv *env = GstPlayerCurrentEnv();
    if (engine->impl) {
        if (engine_pipeline(engine)) {
            TLOG(MSG_WARNING,
                 "[%d]GstPlayerCreate: WARNING: Freeing GstPlayerImpl with non NULL element pipeline. Possible Memory Leak?\n",
                 engine->id);
            engine_close_pipeline(engine);
            engine_set_state(engine, GST_STATE_NULL);
        }
        if (engine_loop(engine))
            g_main_loop_unref(engine_loop(engine));
        g_free(engine->impl);
        engine->impl = NULL;
    }
    /* Streaming has stopped (the pipeline is gone); the lock still orders
     * this against a Java thread reading the frame. */
    engine_mutex_lock(&engine->frame_lock);
    GstBuffer *frame = engine->javaSinkPriv.current_frame;
    engine->javaSinkPriv.current_frame = NULL;
    GstBuffer *decoded = engine_take_decoded_buffer(engine);
    if (engine->converter) {
        /* Views Java holds keep the store alive beyond the converter. */
        engine_retire_converter_store(engine);
        destroy_converter(engine->converter);
        engine->converter = NULL;
    }
    engine_mutex_unlock(&engine->frame_lock);
    if (frame)
        gst_mini_object_unref(GST_MINI_OBJECT_CAST(frame));
    if (decoded)
        gst_buffer_unref(decoded);
    engine_free_window(engine);
    engine_free_retired(engine, env);
    /* The media-format record is a calloc'ed plain record. */
    free(engine->media_format);
    engine->media_format = NULL;
    const gint id = engine->id;
    GPEdestroyEngine(engine);
    *handle = NULL;
    TLOG(MSG_DEBUG1, "[%d]GstPlayerRelease -->\n", id);
    return 1;
}

}
