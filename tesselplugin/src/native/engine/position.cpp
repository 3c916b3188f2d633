/* Position, duration, seeking, rate and start time. The engine answers a
 * cached position unless the pipeline is playing; rate 0 pauses without
 * touching the saved rate, so that the old rate resumes without a seek.
 *
 * None of these waits for the pipeline: while a state change is under way
 * (a preroll, a seek) the position is the cached one, which holds the last
 * seek target; a pipeline that failed is refused at once.
 *
 * Seek bounds, one rule: a target below 0 goes to 0, a target past the
 * duration (when the duration is known) goes to the duration, the end; the
 * cache holds the target as sent, never the one asked for. */
#include <cmath>

#include "engine_internal.h"

namespace {

/* precision is GST_SEEK_FLAG_ACCURATE or GST_SEEK_FLAG_KEY_UNIT; the stop
 * time, when set, bounds the new segment. */
gboolean flushing_seek(GstPlayerEngine *engine, gdouble rate, gint64 position, GstSeekFlags precision)
{
    return engine_flushing_seek(engine, rate, position, precision);
}

/* The seek target for time, within [0, duration]. */
gint64 bounded_target(GstPlayerEngine *engine, gint64 time)
{
    gint64 target = time < 0 ? 0 : time;
    gint64 duration = -1;
    if (gst_element_query_duration(engine_pipeline(engine), GST_FORMAT_TIME, &duration) && duration >= 0 &&
        target > duration)
        target = duration;
    if (target != time)
        TLOG(MSG_DEBUG1, "[%d]GstPlayerSetMediaTime: %lldns is outside the media, seeking to %lldns\n", engine->id,
             (long long)time, (long long)target);
    return target;
}

} // namespace

extern "C" {

/* Java thread; callers made the engine check. */
TESSEL_EXPORT int GstPlayerGetQueryPosition(GstPlayerEngine *engine, gint64 *position, GstFormat format)
{
    TLOG(MSG_TRACE1, "[%d] --> GstPlayerGetQueryPosition \n", engine->id);
    int result = 0;
    if (!engine->impl || !engine_pipeline(engine)) {
        TLOG(MSG_ERROR, "[%d] GstPlayerGetQueryPosition The pipeline is null, returning 0ns \n", engine->id);
        *position = 0;
    } else {
        GstState state = GST_STATE_VOID_PENDING;
        const GstStateChangeReturn answer = engine_pipeline_state_now(engine, &state);
        if (answer == GST_STATE_CHANGE_FAILURE || engine_pipeline_failed(engine)) {
            *position = engine_cached_position(engine->impl);
            TLOG(MSG_DEBUG1,
                 "[%d]GstPlayerGetQueryPosition: WARNING: gst_element_get_state failed so cannot returned a current time pos but cached position is %lld (this can happen when starting or changing rate/position)\n",
                 engine->id, (long long)*position);
        } else if (answer == GST_STATE_CHANGE_SUCCESS && state == GST_STATE_PLAYING) {
            TLOG(MSG_DEBUG1, "[%d] pipeline state is curr = %d  \n", engine->id, (int)state);
            gint64 answer = 0;
            if (!gst_element_query_position(engine_pipeline(engine), format, &answer)) {
                TLOG(MSG_DEBUG1,
                     "[%d]GstPlayerGetQueryPosition: WARNING: gst_element_query_position failed (this can happen when starting or changing rate/position)\n",
                     engine->id);
            } else {
                *position = answer;
                engine_set_cached_position(engine->impl, answer);
                TLOG(MSG_DEBUG1, "[%d]GstPlayerGetQueryPosition: DEBUG: gst_element_query_position %lld (%lldns)\n",
                     engine->id, (long long)answer, (long long)answer);
                result = 1;
            }
        } else {
            /* Paused, or a change (preroll, seek) under way: the cache holds
             * the position of the pause or the seek's target. */
            *position = engine_cached_position(engine->impl);
            TLOG(MSG_DEBUG1, "[%d] The player is not in a playing state, returning last cached time %lld \n",
                 engine->id, (long long)*position);
            result = 1;
        }
    }
    TLOG(MSG_TRACE1, "[%d] GstPlayerGetQueryPosition --> \n", engine->id);
    return result;
}

TESSEL_EXPORT int GstPlayerGetMediaTime(GstPlayerEngine *engine, gint64 *time)
{
    if (engine)
        TLOG(MSG_TRACE1, "[%d]--> GstPlayerGetMediaTime\n", engine->id);
    ENGINE_CHECK_OR_RETURN(engine, "GstPlayerGetMediaTime", 0);
    if (!time)
        return 0;
    if (engine_player_state(engine) < PLAYER_REALIZED) {
        TLOG(MSG_ERROR, "[%d]GstPlayerGetMediaTime: ERROR: player is not realized\n", engine->id);
        return 0;
    }
    const int result = GstPlayerGetQueryPosition(engine, time, GST_FORMAT_TIME);
    TLOG(MSG_TRACE1, "[%d]GstPlayerGetMediaTime -->\n", engine->id);
    return result;
}

TESSEL_EXPORT int GstPlayerGetDuration(GstPlayerEngine *engine, gint64 *duration)
{
    if (engine)
        TLOG(MSG_TRACE1, "[%d]--> GstPlayerGetDuration\n", engine->id);
    ENGINE_CHECK_OR_RETURN(engine, "GstPlayerGetDuration", 0);
    if (!duration)
        return 0;
    int result = 0;
    if (engine_player_state(engine) < PLAYER_REALIZED) {
        TLOG(MSG_ERROR, "[%d]GstPlayerGetDuration: ERROR: player is not realized\n", engine->id);
    } else {
        gint64 answer = 0;
        gboolean answered;
        {
            SeekQueryLock querying(engine);
            answered = gst_element_query_duration(engine_pipeline(engine), GST_FORMAT_TIME, &answer);
        }
        if (answered) {
            *duration = answer;
            result = 1;
        } else {
            TLOG(MSG_DEBUG1, "[%d]GstPlayerGetDuration: WARNING: gst_element_query_duration failed (this can happen at start)\n",
                 engine->id);
        }
    }
    TLOG(MSG_TRACE1, "[%d]GstPlayerGetDuration %lld -->\n", engine->id, (long long)*duration);
    return result;
}

void GstPlayerSetCachedLastPosition(GstPlayerEngine *engine, gint64 position)
{
    TLOG(MSG_DEBUG1, "[%d]--> GstPlayerSetCachedLastPosition\n", engine->id);
    if (engine_player_state(engine) < PLAYER_REALIZED)
        TLOG(MSG_ERROR, "[%d]GstPlayerSetCachedLastPosition: ERROR: player is not realized\n", engine->id);
    else if (!engine->impl)
        TLOG(MSG_ERROR,
             "[%d]GstPlayerSetCachedLastPosition: The player has not been created yet so can't set the cached last position\n",
             engine->id);
    else
        engine_set_cached_position(engine->impl, position);
    TLOG(MSG_DEBUG1, "[%d]GstPlayerSetCachedLastPosition -->\n", engine->id);
}

/* Java thread. A paused pipeline stays paused and prerolls the new frame.
 * The target is bounded (see the top of this file); an accepted seek starts
 * a new play-through, whose end is reported again. Accurate: the picture
 * and the position are those of the time asked for, whatever the container
 * (an MPEG-TS demuxer otherwise starts at the key frame before it). */
TESSEL_EXPORT int GstPlayerSetMediaTime(GstPlayerEngine *engine, gint64 time)
{
    return GstPlayerSeek(engine, time, 0);
}

int GstPlayerSeek(GstPlayerEngine *engine, gint64 time, int key_unit)
{
    if (engine)
        TLOG(MSG_DEBUG1, "[%d]--> GstPlayerSetMediaTime\n", engine->id);
    ENGINE_CHECK_OR_RETURN(engine, "GstPlayerSetMediaTime", 0);
    int result = 0;
    if (engine_player_state(engine) < PLAYER_REALIZED) {
        TLOG(MSG_ERROR, "[%d]GstPlayerSetMediaTime: ERROR: player is not realized\n", engine->id);
    } else if (engine_pipeline_failed(engine)) {
        TLOG(MSG_ERROR, "[%d]GstPlayerSetMediaTime called but the pipeline failed, returning 0!\n", engine->id);
    } else if (engine_cannot_seek(engine)) {
        /* The source would fail the pipeline on the seek: refused, playback
         * goes on. */
        TLOG(MSG_WARNING, "[%d]GstPlayerSetMediaTime: WARNING: the media cannot seek, seek refused\n", engine->id);
    } else {
        SeekQueryLock seeking(engine);
        const gint64 target = bounded_target(engine, time);
        /* The next play-through may end before the seek call returns (a
         * slow machine): its end must find the flag cleared already. */
        const gint ended = __atomic_exchange_n(&engine->eos_reported, 0, __ATOMIC_ACQ_REL);
        g_atomic_int_set(&engine->key_unit_seek, key_unit ? 1 : 0);
        if (!flushing_seek(engine, engine_rate(engine), target,
                           key_unit ? GST_SEEK_FLAG_KEY_UNIT : GST_SEEK_FLAG_ACCURATE)) {
            g_atomic_int_set(&engine->key_unit_seek, 0);
            g_atomic_int_set(&engine->eos_reported, ended);
            TLOG(MSG_WARNING, "[%d]GstPlayerSetMediaTime: WARNING: gst_element_seek failed!\n", engine->id);
        } else {
            GstPlayerSetCachedLastPosition(engine, target);
            result = 1;
        }
    }
    TLOG(MSG_DEBUG1, "[%d]GstPlayerSetMediaTime -->\n", engine->id);
    return result;
}

/* Java thread; does not wait for the pipeline. pos is only logged: the
 * rate change starts from the position it queries itself. A rate that is
 * not a number, infinite or below 0 is refused (-0.0 is 0: it pauses). */
TESSEL_EXPORT int GstPlayerSetRate(GstPlayerEngine *engine, gdouble newrate, gint64 pos)
{
    if (engine)
        TLOG(MSG_DEBUG1, "[%d]--> GstPlayerSetRate : rate %lf pos %lld \n", engine->id, newrate, (long long)pos);
    ENGINE_CHECK_OR_RETURN(engine, "GstPlayerSetRate", 0);
    int result = 0;
    gint64 position = 0;
    if (!std::isfinite(newrate) || newrate < 0.0) {
        TLOG(MSG_ERROR, "[%d]GstPlayerSetRate: ERROR: rate %lf refused: the rate must be a finite number, 0 or more\n",
             engine->id, newrate);
        goto out;
    }
    if (engine_player_state(engine) < PLAYER_REALIZED) {
        TLOG(MSG_ERROR, "[%d]GstPlayerSetRate: player is not realized\n", engine->id);
        goto out;
    }
    if (engine_pipeline_failed(engine)) {
        TLOG(MSG_ERROR, "[%d]GstPlayerSetRate called but the pipeline failed, returning 0!\n", engine->id);
        goto out;
    }
    if (engine_state(engine) == GST_STATE_PLAYING && newrate == engine_rate(engine)) {
        TLOG(MSG_DEBUG1,
             "[%d]GstPlayerSetRate: Already playing at newrate = %lf which is equal to the internal saved rate =%lf so nothing to do \n",
             engine->id, newrate, engine_rate(engine));
        result = 1;
        goto out;
    }
    if (GstPlayerGetQueryPosition(engine, &position, GST_FORMAT_TIME)) {
        TLOG(MSG_DEBUG1,
             "[%d]GstPlayerSetRate: getting the media position before pausing the pipeline, position= %lld ns position = %lf s\n",
             engine->id, (long long)position, (double)position / 1000000000.0);
    } else {
        position = engine_cached_position(engine->impl);
        TLOG(MSG_DEBUG1, "[%d]GstPlayerSetRate: failed to query the media position but cached position= %lld ns position = %lf s\n",
             engine->id, (long long)position, (double)position / 1000000000.0);
    }
    if (engine_state(engine) == GST_STATE_PAUSED && newrate == engine_rate(engine)) {
        TLOG(MSG_DEBUG1,
             "[%d]GstPlayerSetRate: Unpausing the pipeline because the newrate = %lf is equal to the internal saved rate =%lf before the pipeline was paused \n",
             engine->id, newrate, engine_rate(engine));
        if (engine_last_state_change_failed(engine)) {
            /* As in GstPlayerStart: PLAYING would restart a failed preroll
             * under its still running streaming threads. */
            TLOG(MSG_ERROR, "[%d]GstPlayerSetRate called but the pipeline's last state change failed, returning 0!\n",
                 engine->id);
            goto out;
        }
        if (gst_element_set_state(engine_pipeline(engine), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE)
            engine_set_state(engine, GST_STATE_PLAYING);
        else
            TLOG(MSG_ERROR, "[%d]GstPlayerSetRate: ERROR: gst_element_set_state GST_STATE_PLAYING failed!\n",
                 engine->id);
        result = 1;
        goto out;
    }
    if (newrate == 0.0) {
        if (engine_last_state_change_failed(engine)) {
            /* As in GstPlayerStart: PAUSED would start the failed preroll
             * over under its still running streaming threads. */
            TLOG(MSG_ERROR, "[%d]GstPlayerSetRate called but the pipeline's last state change failed, returning 0!\n",
                 engine->id);
            goto out;
        }
        TLOG(MSG_DEBUG1, "[%d]GstPlayerSetRate: Pausing pipeline\n", engine->id);
        if (gst_element_set_state(engine_pipeline(engine), GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE) {
            engine_set_state(engine, GST_STATE_PAUSED);
            result = 1;
        } else {
            TLOG(MSG_ERROR, "[%d]GstPlayerSetRate: gst_element_set_state GST_STATE_PAUSED failed!\n", engine->id);
        }
        goto out;
    }
    if (engine_cannot_seek(engine)) {
        /* A new rate takes a seek, which would fail the pipeline. */
        TLOG(MSG_WARNING, "[%d]GstPlayerSetRate: WARNING: the media cannot seek, rate %lf refused\n", engine->id,
             newrate);
        goto out;
    }
    if (position == -1) {
        TLOG(MSG_DEBUG1,
             "[%d]GstPlayerSetRate: Setting time position to start time because the returned time is equal to -1, state = %d time %lld\n",
             engine->id, (int)engine_state(engine), (long long)position);
        position = engine_start_time(engine);
    }
    {
        SeekQueryLock seeking(engine);
        /* As in GstPlayerSetMediaTime: cleared before the seek. */
        const gint ended = __atomic_exchange_n(&engine->eos_reported, 0, __ATOMIC_ACQ_REL);
        if (flushing_seek(engine, newrate, position, GST_SEEK_FLAG_ACCURATE)) {
            engine_set_rate(engine, newrate);
            result = 1;
        } else {
            g_atomic_int_set(&engine->eos_reported, ended);
            TLOG(MSG_ERROR, "[%d]GstPlayerSetRate: gst_element_seek rate failed!\n", engine->id);
        }
    }
out:
    TLOG(MSG_DEBUG1, "[%d]GstPlayerSetRate -->\n", engine->id);
    return result;
}

TESSEL_EXPORT void GstPlayerSetStartTime(GstPlayerEngine *engine, gint64 start)
{
    if (!engine)
        return;
    engine_set_start_time(engine, start);
    TLOG(MSG_DEBUG2, "[%d]GstPlayerSetStartTime: %llu\n", engine->id, (unsigned long long)engine_start_time(engine));
}

TESSEL_EXPORT int GstPlayerSetMediaBytesDuration(GstPlayerEngine *engine, gint64 duration)
{
    TLOG(MSG_TRACE1, "--> GstPlayerSetMediaBytesDuration called with duration= %lld ns\n", (long long)duration);
    TLOG(MSG_DEBUG1, "[%d]GstPlayerSetMediaBytesDuration: STUB has no effect in Tessel plugin\n",
         engine ? engine->id : 0);
    TLOG(MSG_TRACE1, "GstPlayerSetMediaBytesDuration -->\n");
    return 1;
}

}
