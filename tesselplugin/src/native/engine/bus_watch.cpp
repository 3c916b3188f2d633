/* The bus watch of each pipeline: end of stream, errors, buffering (with its
 * pause-and-resume rule) and the frame-ready messages of the hand-offs, all
 * handled on the thread that runs the player's main loop (its own context).
 *
 * The watch's callback data is the engine. When the watch may end and the
 * engine may be freed against a dispatch running on another thread is the
 * lifetime unit's (player_lifetime.cpp): the watch's destroy notify and the
 * wait for it live there. This unit tells the one case apart in which that
 * wait would deadlock: a close or release made from inside the engine's own
 * dispatch (Java closing the player from sendEndOfMedia on the main-loop
 * thread), where the notify can only run when that dispatch returns. A
 * thread-local marker does it; removal then returns at once, and the
 * dispatch stops touching the engine once it sees the pipeline gone. */
#include "engine_internal.h"

namespace {

/* The engine whose bus message this thread is dispatching, or NULL. */
thread_local GstPlayerEngine *dispatching_engine = NULL;

/* True when the engine was closed or released while this dispatch was in a
 * Java call-back; the dispatch must then leave the engine alone. */
gboolean closed_during_dispatch(GstPlayerEngine *engine)
{
    return !engine->impl || !engine_pipeline(engine);
}

/* A JNIEnv for this (main-loop) thread, or NULL with the caller's line
 * logged by the caller. */
JNIEnv *main_loop_env(JavaVM *vm)
{
    void *env = NULL;
    if (vm->GetEnv(&env, JNI_VERSION_1_2) != JNI_OK)
        return NULL;
    return static_cast<JNIEnv *>(env);
}

void send_buffer_progress(GstPlayerEngine *engine, gint percentage)
{
    TLOG(MSG_DEBUG1, "[%d]--> GstPlayerSendBufferProgress %d%%\n", engine->id, percentage);
    JavaVM *vm = GstPlayerGetJavaVM();
    if (!vm) {
        TLOG(MSG_ERROR, "[%d]ERROR: GstPlayerSendBufferProgress jvm == NULL\n", engine->id);
        return;
    }
    JNIEnv *env = main_loop_env(vm);
    if (!env) {
        TLOG(MSG_ERROR, "[%d]ERROR: GstPlayerSendBufferProgress failed to GetEnv\n", engine->id);
    } else {
        /* playbin 1.x has no "queue-size"; its "buffer-duration" (ns) is the
         * amount it buffers. -1 (default) and other negatives count as 0. */
        gint64 buffer_duration = 0;
        g_object_get(engine_pipeline(engine), "buffer-duration", &buffer_duration, NULL);
        if (buffer_duration < 0)
            buffer_duration = 0;
        const jlong amount = -((buffer_duration / 100) * percentage);
        if (!GstPlayerCallHandler(engine, env, "sendBufferProgress", "(IJ)V", amount))
            TLOG(MSG_ERROR, "[%d]ERROR: GstPlayerSendBufferProgress failed to get method Handler.sendBufferProgress\n",
                 engine->id);
    }
    TLOG(MSG_DEBUG1, "[%d]GstPlayerSendBufferProgress -->\n", engine->id);
}

/* Pauses a playing pipeline until buffering reaches 100 %, then resumes it
 * unless a stop came in between. Returns FALSE only when the pause failed. */
gboolean apply_buffering_rule(GstPlayerEngine *engine, GstBus *bus, gint percentage)
{
    (void)bus;
    if (percentage != 100 && engine_state(engine) == GST_STATE_PLAYING) {
        TLOG(MSG_DEBUG1, "[%d]GstPlayer.bus_callback(handle %p): Setting paused state until we are buffered\n",
             engine->id, (void *)engine);
        engine_set_buffering_paused(engine, 1);
        TLOG(MSG_DEBUG1, "[%d]GstPlayer.bus_callback(handle %p): Pausing pipeline\n", engine->id, (void *)engine);
        if (gst_element_set_state(engine_pipeline(engine), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
            TLOG(MSG_ERROR, "[%d]GstPlayer.bus_callback(handle %p): ERROR: gst_element_set_state GST_STATE_PAUSED failed!\n",
                 engine->id, (void *)engine);
            return FALSE;
        }
        engine_set_state(engine, GST_STATE_PAUSED);
        return TRUE;
    }
    if (percentage < 100 || !engine_buffering_paused(engine))
        return TRUE;
    TLOG(MSG_DEBUG1, "[%d]GstPlayer.bus_callback(handle %p): Now 100%% Buffered\n", engine->id, (void *)engine);
    engine_set_buffering_paused(engine, 0);
    if (engine_state(engine) == GST_STATE_PAUSED && engine_last_state_change_failed(engine)) {
        /* As in GstPlayerStart: PLAYING would restart a failed state change
         * under its still running streaming threads. */
        TLOG(MSG_ERROR,
             "[%d]GstPlayer.bus_callback(handle %p): ERROR: the pipeline's last state change failed, staying paused\n",
             engine->id, (void *)engine);
    } else if (engine_state(engine) == GST_STATE_PAUSED) {
        TLOG(MSG_DEBUG1,
             "[%d]GstPlayer.bus_callback(handle %p): Unpausing the pipeline as we are fully buffered and still in the PLAYING state\n",
             engine->id, (void *)engine);
        gst_element_set_state(engine_pipeline(engine), GST_STATE_PLAYING);
        engine_set_state(engine, GST_STATE_PLAYING);
    }
    return TRUE;
}

/* Uploads the current frame to the framebuffer agent and tells Java. */
void video_frame_updated(GstPlayerEngine *engine)
{
    JavaVM *vm = GstPlayerGetJavaVM();
    if (!vm)
        return;
    JNIEnv *env = main_loop_env(vm);
    if (!env) {
        TLOG(MSG_ERROR, "[%d]ERROR: GstPlayerVideoFrameUpdated failed to GetEnv\n", engine->id);
        return;
    }
    engine_free_retired(engine, env);
    engine_mutex_lock(&engine->frame_lock);
    /* A component that converts the decoded frames itself needs no upload:
     * it hears of every frame. */
    const gint ready = engine->javaSinkPriv.paint_from_decoded ||
                       display_upload(&engine->display, env, engine->converter);
    engine_mutex_unlock(&engine->frame_lock);
    if (!ready) {
        TLOG(MSG_WARNING, "[%d]GstPlayerVideoFrameUpdated: WARNING: converter says frame is not ready\n", engine->id);
        return;
    }
    if (!GstPlayerCallHandler(engine, env, "videoFrameUpdated", "(I)V"))
        TLOG(MSG_ERROR, "[%d]ERROR: GstPlayerVideoFrameUpdated get_handler_method_id fail\n", engine->id);
}

/* A JNIEnv for the main-loop thread, or NULL (no VM, or not attached). */
JNIEnv *loop_env(void)
{
    JavaVM *vm = GstPlayerGetJavaVM();
    return vm ? main_loop_env(vm) : NULL;
}

/* A state the pipeline settled in (no change pending): PAUSED once the
 * media prerolled or playback was stopped, PLAYING once it plays. Not told:
 * the pause held for buffering (the player still means to play), and
 * anything after the pipeline failed. */
void pipeline_state_changed(GstPlayerEngine *engine, GstMessage *message)
{
    if (GST_MESSAGE_SRC(message) != GST_OBJECT(engine_pipeline(engine)))
        return;
    GstState old_state = GST_STATE_VOID_PENDING, new_state = GST_STATE_VOID_PENDING;
    GstState pending = GST_STATE_VOID_PENDING;
    gst_message_parse_state_changed(message, &old_state, &new_state, &pending);
    if (pending != GST_STATE_VOID_PENDING || (new_state != GST_STATE_PAUSED && new_state != GST_STATE_PLAYING))
        return;
    if (engine->error_reported || (new_state == GST_STATE_PAUSED && engine_buffering_paused(engine)))
        return;
    JNIEnv *env = loop_env();
    if (env)
        engine_send_state(engine, env, new_state);
}

gboolean handle_message(GstBus *bus, GstMessage *message, GstPlayerEngine *engine)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        /* A looping player goes back to the start: not an end. */
        if (engine_loop_at_end(engine))
            return TRUE;
        /* Once per play-through: a seek or a reload starts the next one. */
        if (!g_atomic_int_compare_and_exchange(&engine->eos_reported, 0, 1)) {
            TLOG(MSG_DEBUG1, "[%d]GstPlayer.bus_callback(handle %p): end of stream already reported\n", engine->id,
                 (void *)engine);
            return TRUE;
        }
        TLOG(MSG_DEBUG1, "[%d]GstPlayer.bus_callback(handle %p): Got EndOfStream notification\n", engine->id,
             (void *)engine);
        GstPlayerSendEndOfMedia(engine);
        return TRUE;
    case GST_MESSAGE_ERROR:
        engine_report_error(engine, loop_env(), message);
        return TRUE;
    case GST_MESSAGE_BUFFERING: {
        gint percentage = 0;
        const GstStructure *s = gst_message_get_structure(message);
        if (s)
            gst_structure_get_int(s, "buffer-percent", &percentage);
        send_buffer_progress(engine, percentage);
        if (closed_during_dispatch(engine))
            return FALSE;
        return apply_buffering_rule(engine, bus, percentage);
    }
    case GST_MESSAGE_APPLICATION:
        video_frame_updated(engine);
        return TRUE;
    case GST_MESSAGE_STATE_CHANGED:
        pipeline_state_changed(engine, message);
        return TRUE;
    case GST_MESSAGE_ASYNC_DONE:
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(engine_pipeline(engine))) {
            engine_note_position_settled(engine, FALSE);
            engine_finish_reload(engine);
        }
        return TRUE;
    case GST_MESSAGE_STEP_DONE:
        engine_note_position_settled(engine, TRUE);
        return TRUE;
    case GST_MESSAGE_TAG: {
        GstTagList *tags = NULL;
        gst_message_parse_tag(message, &tags);
        if (tags) {
            engine_note_tags(engine, tags);
            gst_tag_list_unref(tags);
        }
        JNIEnv *env = loop_env();
        if (env)
            engine_send_media_info_changed(engine, env);
        return TRUE;
    }
    case GST_MESSAGE_DURATION_CHANGED: {
        JNIEnv *env = loop_env();
        if (env)
            engine_send_media_info_changed(engine, env);
        return TRUE;
    }
    default:
        return TRUE;
    }
}

} // namespace

extern "C" {

/* Main-loop thread. */
gboolean bus_callback(GstBus *bus, GstMessage *message, gpointer user_data)
{
    GstPlayerEngine *engine = static_cast<GstPlayerEngine *>(user_data);
    ENGINE_TSAN_ACQUIRE(&engine->bus_watch); /* see engine_add_bus_watch */
    if (closed_during_dispatch(engine))
        return FALSE;
    GstPlayerEngine *outer = dispatching_engine;
    dispatching_engine = engine;
    const gboolean keep = handle_message(bus, message, engine);
    dispatching_engine = outer;
    return keep;
}

/* Main-loop thread. */
void GstPlayerSendEndOfMedia(GstPlayerEngine *engine)
{
    TLOG(MSG_DEBUG1, "[%d]--> GstPlayerSendEndOfMedia\n", engine->id);
    JavaVM *vm = GstPlayerGetJavaVM();
    if (!vm) {
        TLOG(MSG_ERROR, "[%d]ERROR: GstPlayerSendEndOfMedia jvm == NULL\n", engine->id);
        return;
    }
    JNIEnv *env = main_loop_env(vm);
    if (!env)
        TLOG(MSG_ERROR, "[%d]ERROR: GstPlayerSendEndOfMedia failed to GetEnv\n", engine->id);
    else if (!GstPlayerCallHandler(engine, env, "sendEndOfMedia", "(I)V"))
        TLOG(MSG_ERROR, "[%d]ERROR: GstPlayerSendEndOfMedia get_handler_method_id fail\n", engine->id);
    TLOG(MSG_DEBUG1, "[%d]GstPlayerSendEndOfMedia -->\n", engine->id);
}

/* Java thread (open). */
void engine_add_bus_watch(GstPlayerEngine *engine, GstBus *bus)
{
    GSource *source = gst_bus_create_watch(bus);
    engine_bus_watch_attached(engine);
    g_source_set_callback(source, (GSourceFunc)(void (*)(void))bus_callback, engine, engine_bus_watch_gone);
    /* The source hands the engine to the thread that dispatches the
     * player's context under the context's lock, a GLib mutex
     * ThreadSanitizer does not see: the hand-over is announced to it
     * (bus_callback acquires). */
    ENGINE_TSAN_RELEASE(&engine->bus_watch);
    engine->bus_watch_id = g_source_attach(source, g_main_loop_get_context(engine_loop(engine)));
    engine->bus_watch = source; /* our reference from gst_bus_create_watch */
}

/* Java thread or main-loop thread (close). */
void engine_remove_bus_watch(GstPlayerEngine *engine)
{
    GSource *source = engine->bus_watch;
    if (!source)
        return;
    engine->bus_watch = NULL;
    engine->bus_watch_id = 0;
    /* Destroying an already destroyed source (the callback returned FALSE)
     * does nothing. The notify may run in here, so watch_mutex is not held. */
    g_source_destroy(source);
    g_source_unref(source);
    if (dispatching_engine == engine)
        return;
    engine_wait_for_bus_watch_gone(engine);
}

}
