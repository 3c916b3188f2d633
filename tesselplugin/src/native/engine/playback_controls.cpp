/* Playback controls beyond start, stop, seek and rate: looping, the stop
 * time and frame steps, and the seek flags they share with the seeks of
 * position.cpp.
 *
 * Looping: the end of stream (at the end of the media or at the stop time)
 * reaches the bus watch, which seeks back to the start instead of reporting
 * it (a flushing, accurate seek: a short gap at the wrap). Chaining the
 * media to itself through playbin's "about-to-finish" would have no gap,
 * but playbin deadlocks switching groups of media with several audio
 * streams, so it is not used.
 *
 * Threads: Java threads set the fields (atomic, see GstPlayer.h); the
 * main-loop thread reads them. */
#include "engine_internal.h"

extern "C" {

gboolean engine_flushing_seek(GstPlayerEngine *engine, gdouble rate, gint64 position, GstSeekFlags precision)
{
    const gint64 stop = ENGINE_LOAD(engine->stop_time);
    const gboolean bounded = stop >= 0 && stop > position;
    return gst_element_seek(engine_pipeline(engine), rate, GST_FORMAT_TIME,
                            (GstSeekFlags)(GST_SEEK_FLAG_FLUSH | precision), GST_SEEK_TYPE_SET, position,
                            bounded ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE, bounded ? stop : -1);
}

gboolean engine_loop_at_end(GstPlayerEngine *engine)
{
    if (!g_atomic_int_get(&engine->looping))
        return FALSE;
    SeekQueryLock seeking(engine);
    if (!engine_flushing_seek(engine, engine_rate(engine), 0, GST_SEEK_FLAG_ACCURATE)) {
        TLOG(MSG_WARNING, "[%d]GstPlayer: looping: the seek back to the start failed, ending\n", engine->id);
        return FALSE;
    }
    GstPlayerSetCachedLastPosition(engine, 0);
    TLOG(MSG_DEBUG1, "[%d]GstPlayer: looping: back to the start\n", engine->id);
    return TRUE;
}

void engine_note_position_settled(GstPlayerEngine *engine, gboolean stepped)
{
    if (!stepped && !g_atomic_int_compare_and_exchange(&engine->key_unit_seek, 1, 0))
        return;
    gint64 position = -1;
    if (gst_element_query_position(engine_pipeline(engine), GST_FORMAT_TIME, &position) && position >= 0)
        engine_set_cached_position(engine->impl, position);
}

/* Java thread. */
int GstPlayerSetLooping(GstPlayerEngine *engine, int looping)
{
    if (!engine || !engine->impl)
        return 0;
    g_atomic_int_set(&engine->looping, looping ? 1 : 0);
    TLOG(MSG_DEBUG1, "[%d]GstPlayerSetLooping: %s\n", engine->id, looping ? "on" : "off");
    return 1;
}

/* Java thread. Stored for the next open when there is no pipeline; applied
 * to a prerolled one by a seek to its position. */
int GstPlayerSetStopTime(GstPlayerEngine *engine, gint64 stop)
{
    if (!engine || !engine->impl)
        return 0;
    ENGINE_STORE(engine->stop_time, stop < 0 ? (gint64)-1 : stop);
    TLOG(MSG_DEBUG1, "[%d]GstPlayerSetStopTime: %" G_GINT64_FORMAT "ns\n", engine->id, stop);
    if (!engine_pipeline(engine) || engine_player_state(engine) < PLAYER_PREROLLED)
        return 1;
    gint64 position = engine_cached_position(engine->impl);
    GstPlayerGetMediaTime(engine, &position);
    return GstPlayerSetMediaTime(engine, position);
}

/* Java thread; does not wait for the step. */
int GstPlayerStepFrame(GstPlayerEngine *engine)
{
    ENGINE_CHECK_OR_RETURN(engine, "GstPlayerStepFrame", 0);
    if (engine_player_state(engine) < PLAYER_PREROLLED || engine_pipeline_failed(engine)) {
        TLOG(MSG_ERROR, "[%d]GstPlayerStepFrame: ERROR: no prerolled media\n", engine->id);
        return 0;
    }
    /* A step sent while a seek's preroll is still under way applies once
     * it is done. */
    if (engine_state(engine) != GST_STATE_PAUSED) {
        TLOG(MSG_ERROR, "[%d]GstPlayerStepFrame: ERROR: steps are made while paused\n", engine->id);
        return 0;
    }
    /* One buffer of the video sink: playbin hands BUFFERS steps to it. */
    if (!gst_element_send_event(engine_pipeline(engine), gst_event_new_step(GST_FORMAT_BUFFERS, 1, 1.0, TRUE, FALSE))) {
        TLOG(MSG_ERROR, "[%d]GstPlayerStepFrame: ERROR: the pipeline refused the step\n", engine->id);
        return 0;
    }
    return 1;
}

}
