/* Starting and pausing playback, and the state query that lets a pending
 * state change settle. "Stop" pauses; it never tears anything down. */
#include "engine_internal.h"

namespace {

/* The state query itself; answer receives what gst_element_get_state
 * returned (left as is when there is no pipeline), so that a start can tell
 * a state change that failed from one still under way. Waits up to timeout
 * for a change in progress. */
int query_pipeline_state(GstPlayerEngine *engine, GstState *state, GstStateChangeReturn *answer,
                         GstClockTime timeout)
{
    TLOG(MSG_TRACE1, "[%d]--> GstForceGetPipelineState\n", engine->id);
    int result = 0;
    GstState current = GST_STATE_VOID_PENDING;
    GstState pending = GST_STATE_VOID_PENDING;
    if (!engine_pipeline(engine)) {
        TLOG(MSG_ERROR, "[%d] Failed to get the pipeline state because the pipeline is NULL \n", engine->id);
    } else {
        const GstStateChangeReturn ret =
            gst_element_get_state(engine_pipeline(engine), &current, &pending, timeout);
        *answer = ret;
        TLOG(MSG_DEBUG1, "[%d]--> GstForceGetPipelineState got element state  \n", engine->id);
        if (ret == GST_STATE_CHANGE_SUCCESS) {
            TLOG(MSG_DEBUG2, "[%d] pipeline state is curr = %d  pending = %d \n", engine->id, (int)current,
                 (int)pending);
            *state = current;
            result = 1;
        } else {
            TLOG(MSG_DEBUG1, "[%d] Failed to get the pipeline state, err =%d \n", engine->id, (int)ret);
        }
    }
    TLOG(MSG_TRACE1, "[%d] GstForceGetPipelineState --> rc= %d  state = %d \n", engine->id, result, (int)current);
    return result;
}

/* How long a start may wait for a change in progress (a preroll): not at
 * all once the pipeline posted an error (its change will not finish). */
GstClockTime start_wait(GstPlayerEngine *engine)
{
    return engine_pipeline_failed(engine) ? 0 : ENGINE_STATE_QUERY_TIMEOUT;
}

} // namespace

extern "C" {

/* Java thread; blocks up to five seconds, not at all once the pipeline
 * posted an error. Caller guarantees engine and impl. */
int GstForceGetPipelineState(GstPlayerEngine *engine, GstState *state)
{
    GstStateChangeReturn answer = GST_STATE_CHANGE_SUCCESS;
    return query_pipeline_state(engine, state, &answer, start_wait(engine));
}

GstStateChangeReturn engine_pipeline_state_now(GstPlayerEngine *engine, GstState *state)
{
    GstStateChangeReturn answer = GST_STATE_CHANGE_FAILURE;
    query_pipeline_state(engine, state, &answer, 0);
    return answer;
}

int engine_last_state_change_failed(GstPlayerEngine *engine)
{
    return gst_element_get_state(engine_pipeline(engine), NULL, NULL, 0) == GST_STATE_CHANGE_FAILURE;
}

/* Java thread; needs the main loop running on another thread. Never waits
 * for the pipeline: a preroll still under way (a network source that has
 * not answered yet, the flushing seek of a seek to the end) takes the
 * request for PLAYING along and plays once it is done; Java hears the state
 * when the pipeline reaches it. */
TESSEL_EXPORT int GstPlayerStart(GstPlayerEngine *engine)
{
    if (engine)
        TLOG(MSG_DEBUG1, "[%d]--> GstPlayerStart\n", engine->id);
    ENGINE_CHECK_OR_RETURN(engine, "GstPlayerStart", 0);
    int result = 0;
    GstState pipeline_state = GST_STATE_VOID_PENDING;
    GstStateChangeReturn answer = GST_STATE_CHANGE_SUCCESS;
    if (!g_main_loop_is_running(engine_loop(engine))) {
        TLOG(MSG_ERROR, "[%d]GstPlayerStart called but the loop is not running, returning 0!\n", engine->id);
    } else if (query_pipeline_state(engine, &pipeline_state, &answer, 0), pipeline_state == GST_STATE_NULL) {
        TLOG(MSG_ERROR, "[%d]GstPlayerStart called but the pipeline state is null, returning 0!\n", engine->id);
    } else if (answer == GST_STATE_CHANGE_FAILURE) {
        /* The last state change failed, e.g. a stream error during the
         * preroll. Asking for PLAYING now would start the preroll over from
         * READY while the failed attempt's streaming threads still run;
         * playbin then tears its decoders down under them, which can
         * deadlock. Only a close recovers such a pipeline. */
        TLOG(MSG_ERROR, "[%d]GstPlayerStart called but the pipeline's last state change failed, returning 0!\n",
             engine->id);
    } else if (engine_pipeline_failed(engine)) {
        TLOG(MSG_ERROR, "[%d]GstPlayerStart called but the pipeline failed, returning 0!\n", engine->id);
    } else if (engine_player_state(engine) < PLAYER_REALIZED) {
        TLOG(MSG_ERROR, "[%d]GstPlayerStart: ERROR: player is not realized\n", engine->id);
    } else if (engine_state(engine) == GST_STATE_PLAYING) {
        TLOG(MSG_DEBUG1, "[%d]GstPlayerStart: pipeline already playing\n", engine->id);
        result = 1;
    } else {
        const GstStateChangeReturn ret = gst_element_set_state(engine_pipeline(engine), GST_STATE_PLAYING);
        TLOG(MSG_DEBUG1, "[%d]GstPlayerStart: Playing pipeline but handle->state is still %d \n", engine->id,
             (int)engine_state(engine));
        if (ret != GST_STATE_CHANGE_FAILURE) {
            engine_set_state(engine, GST_STATE_PLAYING);
            result = 1;
        } else {
            TLOG(MSG_ERROR, "[%d]GstPlayerStart: ERROR: gst_element_set_state GST_STATE_PLAYING failed!\n",
                 engine->id);
        }
    }
    TLOG(MSG_DEBUG1, "[%d]GstPlayerStart -->\n", engine->id);
    return result;
}

/* Java thread; does not wait for the pipeline. Pauses; also ends a pause
 * held for buffering, so that reaching 100 % does not resume playback on
 * its own. */
TESSEL_EXPORT int GstPlayerStop(GstPlayerEngine *engine)
{
    if (engine)
        TLOG(MSG_DEBUG1, "[%d]--> GstPlayerStop\n", engine->id);
    ENGINE_CHECK_OR_RETURN(engine, "GstPlayerStop", 0);
    if (engine_player_state(engine) < PLAYER_REALIZED) {
        TLOG(MSG_ERROR, "[%d]GstPlayerStop: ERROR: player is not realized\n", engine->id);
        return 0;
    }
    if (engine_pipeline_failed(engine)) {
        TLOG(MSG_ERROR, "[%d]GstPlayerStop called but the pipeline failed, returning 0!\n", engine->id);
        return 0;
    }
    GstState pipeline_state = GST_STATE_VOID_PENDING;
    if (engine_pipeline_state_now(engine, &pipeline_state) == GST_STATE_CHANGE_FAILURE) {
        /* As in GstPlayerStart: PAUSED would start the failed preroll over
         * under its still running streaming threads. */
        TLOG(MSG_ERROR, "[%d]GstPlayerStop called but the pipeline's last state change failed, returning 0!\n",
             engine->id);
        return 0;
    }
    if (engine_state(engine) == GST_STATE_PAUSED && pipeline_state != GST_STATE_PLAYING) {
        TLOG(MSG_DEBUG1, "[%d]GstPlayerStop: pipeline already paused\n", engine->id);
    } else {
        TLOG(MSG_DEBUG1, "[%d]GstPlayerStop: Pausing pipeline handle->state =%d  pipeline state was %d \n",
             engine->id, (int)engine_state(engine), (int)pipeline_state);
        if (gst_element_set_state(engine_pipeline(engine), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
            TLOG(MSG_ERROR, "[%d]GstPlayerStop: ERROR: gst_element_set_state GST_STATE_PAUSED failed!\n",
                 engine->id);
            return 0;
        }
        engine_set_state(engine, GST_STATE_PAUSED);
    }
    engine_set_buffering_paused(engine, 0);
    TLOG(MSG_DEBUG1, "[%d]GstPlayerStop -->\n", engine->id);
    return 1;
}

}
