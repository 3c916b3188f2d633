/* Video geometry: the size of the decoded picture, which the first preroll
 * learns, and the output bounds, which the engine accepts and ignores (it has
 * no presentation layer; Java places and scales the picture). */
#include "engine_internal.h"

extern "C" {

// Answers 1 whatever the state of any player; it takes no engine, so it cannot fail.
TESSEL_EXPORT int GstPlayerIsRenderable(void)
{
    return 1;
}

TESSEL_EXPORT int GstPlayerSetVideoBounds(GstPlayerEngine *engine, int x, int y, int w, int h)
{
    (void)x;
    (void)y;
    (void)w;
    (void)h;
    // The trace runs before ENGINE_CHECK_OR_RETURN and needs its own null test because it reads
    // engine->id.
    if (engine)
        TLOG(MSG_TRACE1, "[%d]--> GstPlayerSetVideoBounds\n", engine->id);
    ENGINE_CHECK_OR_RETURN(engine, "GstPlayerSetVideoBounds", 0);
    if (engine_player_state(engine) < PLAYER_REALIZED) {
        TLOG(MSG_ERROR, "[%d]GstPlayerSetVideoBounds: ERROR: player is not realized\n", engine->id);
        return 0;
    }
    TLOG(MSG_DEBUG1, "[%d]GstPlayerSetVideoBounds: STUB has no effect as Tessel has no presentation layer\n",
         engine->id);
    TLOG(MSG_TRACE1, "[%d]GstPlayerSetVideoBounds -->\n", engine->id);
    // Every path returns 0, even for a realized player: x, y, w and h are never stored, so the
    // caller always sees the bounds refused.
    return 0;
}

/* Java thread. The streaming thread may be writing the size meanwhile: a
 * query that races the first frame may still answer that there is none. */
TESSEL_EXPORT int GstPlayerGetOriginalVideoSize(GstPlayerEngine *engine, int *width, int *height)
{
    if (engine)
        TLOG(MSG_TRACE1, "[%d]--> GstPlayerGetOriginalVideoSize\n", engine->id);
    ENGINE_CHECK_OR_RETURN(engine, "GstPlayerGetVideoSize", 0);
    if (!width || !height) {
        TLOG(MSG_ERROR, "[%d]GstPlayerGetOriginalVideoSize: ERROR: no variables for the size\n", engine->id);
        return 0;
    }
    if (engine_player_state(engine) < PLAYER_REALIZED) {
        TLOG(MSG_ERROR, "[%d]GstPlayerGetOriginalVideoSize: ERROR: player is not realized\n", engine->id);
        return 0;
    }
    int result = 0;
    // Width and height are read together under frame_lock so that the pair comes from one preroll
    // write, never one old and one new value.
    engine_mutex_lock(&engine->frame_lock);
    const gint frame_width = engine->frame_width;
    const gint frame_height = engine->frame_height;
    // video_width and video_height (the size delivered to Java) change only when both values are
    // known, so they stay -1 until a query first succeeds.
    if (frame_width != -1 && frame_height != -1) {
        engine->video_width = frame_width;
        engine->video_height = frame_height;
    }
    engine_mutex_unlock(&engine->frame_lock);
    // The test uses the local copies, so the answer matches what was just stored even if the
    // streaming thread changes the size after the unlock; e.g. 640 x -1 returns 0 and leaves
    // *width untouched.
    if (frame_width == -1 || frame_height == -1) {
        TLOG(MSG_DEBUG1, "[%d]GstPlayerGetOriginalVideoSize: No preferred dimensions available (yet)\n", engine->id);
    } else {
        *width = frame_width;
        *height = frame_height;
        result = 1;
    }
    TLOG(MSG_TRACE1, "[%d]GstPlayerGetOriginalVideoSize -->\n", engine->id);
    return result;
}

TESSEL_EXPORT int GstPlayerGetVideoSize(GstPlayerEngine *engine, int *width, int *height)
{
    if (engine)
        TLOG(MSG_TRACE1, "[%d]--> GstPlayerGetVideoSize\n", engine->id);
    // On failure *width and *height keep the caller's earlier contents, and the trace below prints
    // those.
    const int result = GstPlayerGetOriginalVideoSize(engine, width, height);
    if (engine)
        TLOG(MSG_TRACE1, "[%d]GstPlayerGetVideoSize --> (width=%d, height=%d)\n", engine->id, width ? *width : -1,
             height ? *height : -1);
    return result;
}

/* Java thread. Answers like GstPlayerGetOriginalVideoSize: nothing before
 * the first frame's caps have been read. */
int GstPlayerGetPixelAspectRatio(GstPlayerEngine *engine, int *numerator, int *denominator)
{
    if (engine)
        TLOG(MSG_TRACE1, "[%d]--> GstPlayerGetPixelAspectRatio\n", engine->id);
    ENGINE_CHECK_OR_RETURN(engine, "GstPlayerGetPixelAspectRatio", 0);
    if (!numerator || !denominator) {
        TLOG(MSG_ERROR, "[%d]GstPlayerGetPixelAspectRatio: ERROR: no variables for the ratio\n", engine->id);
        return 0;
    }
    if (engine_player_state(engine) < PLAYER_REALIZED) {
        TLOG(MSG_ERROR, "[%d]GstPlayerGetPixelAspectRatio: ERROR: player is not realized\n", engine->id);
        return 0;
    }
    engine_mutex_lock(&engine->frame_lock);
    // The ratio counts as known by the size, not by par_n and par_d (1/1 until the caps say
    // otherwise), so the ratio and the size become available together.
    const int known = engine->frame_width != -1 && engine->frame_height != -1;
    if (known) {
        *numerator = engine->par_n;
        *denominator = engine->par_d;
    }
    engine_mutex_unlock(&engine->frame_lock);
    if (!known)
        TLOG(MSG_DEBUG1, "[%d]GstPlayerGetPixelAspectRatio: No pixel aspect ratio available (yet)\n", engine->id);
    TLOG(MSG_TRACE1, "[%d]GstPlayerGetPixelAspectRatio -->\n", engine->id);
    // Returns 1 when *numerator and *denominator were written, 0 when they were left as they were.
    return known;
}

}
