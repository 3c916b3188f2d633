/* The engine's side of the native-window output: made before the open, given
 * to playbin as its video sink by the open, freed at release (the window
 * itself is the display unit's, display_window.h). */
#include "engine_internal.h"

namespace {

/* The output, or NULL; Java thread holding the player. */
DisplayWindow *window_of(GstPlayerEngine *engine)
{
    // The lock covers only the read of the field: the pointer is used after unlocking, so it stays
    // valid only while nothing runs engine_free_window at the same time.
    engine_mutex_lock(&engine->info_lock);
    DisplayWindow *window = engine->window;
    engine_mutex_unlock(&engine->info_lock);
    return window;
}

} // namespace

extern "C" {

int GstPlayerUseWindow(GstPlayerEngine *engine, const char *sink_name)
{
    // The window is refused once a pipeline exists or an open has been claimed, because the open
    // is where its bin is given to playbin as the video sink.
    if (engine_pipeline(engine) != NULL || ENGINE_LOAD(engine->open_claimed)) {
        TLOG(MSG_ERROR, "[%d]GstPlayerUseWindow: ERROR: the player was opened already\n", engine->id);
        return 0;
    }
    engine_mutex_lock(&engine->info_lock);
    // A second call keeps the window already made and ignores sink_name; made is 0 only when
    // display_window_new gave NULL.
    if (engine->window == NULL)
        engine->window = display_window_new(sink_name);
    const int made = engine->window != NULL;
    engine_mutex_unlock(&engine->info_lock);
    return made;
}

int GstPlayerSetWindow(GstPlayerEngine *engine, guintptr handle)
{
    DisplayWindow *window = window_of(engine);
    // Without a window this answers 0; otherwise it answers display_window_set_handle's result.
    return window != NULL && display_window_set_handle(window, handle);
}

void GstPlayerExposeWindow(GstPlayerEngine *engine)
{
    DisplayWindow *window = window_of(engine);
    if (window != NULL)
        display_window_expose(window);
}

gint64 GstPlayerWindowFramesRendered(GstPlayerEngine *engine)
{
    DisplayWindow *window = window_of(engine);
    // -1 marks "no window", so that it is not mistaken for a window that has rendered 0 frames.
    return window != NULL ? (gint64)display_window_rendered(window) : -1;
}

GstElement *engine_window_video_sink(GstPlayerEngine *engine)
{
    DisplayWindow *window = window_of(engine);
    return window != NULL ? display_window_bin(window) : NULL;
}

void engine_free_window(GstPlayerEngine *engine)
{
    // The field is cleared under the lock, so a later window_of sees NULL; the free itself runs
    // outside the lock.
    engine_mutex_lock(&engine->info_lock);
    DisplayWindow *window = engine->window;
    engine->window = NULL;
    engine_mutex_unlock(&engine->info_lock);
    display_window_free(window);
}

// Returns -1 without a window and 0 when there is no sample, no mappable frame, a size mismatch or
// no memory. A first call with read NULL reports the size; a second call with that size copies the
// pixels.
int engine_window_picture(GstPlayerEngine *engine, gint *width, gint *height,
                          void (*read)(const guint32 *words, gsize count, void *context), void *context)
{
    DisplayWindow *window = window_of(engine);
    if (window == NULL)
        return -1;
    GstSample *sample = display_window_snapshot(window);
    if (sample == NULL)
        return 0;
    GstVideoInfo info;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstVideoFrame frame;
    int done = 0;
    if (buffer && gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
        gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
        const gint w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
        // Rows are stepped by stride, not by w*4, since a row may be padded: with w=2 and stride
        // 16, row 1 starts 16 bytes in and fills words[2] and words[3].
        const gint stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        const guint8 *rows = static_cast<const guint8 *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        if (read == NULL) {
            *width = w;
            *height = h;
            done = 1;
        } else if (w == *width && h == *height) {
            /* Packed words of opaque pixels, as the frame natives give them. */
            const gsize count = static_cast<gsize>(w) * static_cast<gsize>(h);
            // When g_try_malloc gives NULL, done stays 0 and nothing is read.
            guint32 *words = static_cast<guint32 *>(g_try_malloc(count * 4));
            if (words != NULL) {
                for (gint y = 0; y < h; y++) {
                    const guint32 *row = reinterpret_cast<const guint32 *>(rows + static_cast<gsize>(y) * stride);
                    for (gint x = 0; x < w; x++)
                        words[static_cast<gsize>(y) * w + x] = row[x] | 0xFF000000u;
                }
                read(words, count, context);
                g_free(words);
                done = 1;
            }
        }
        // The frame is unmapped before the sample is unreferenced, since the map reads from the
        // sample's buffer.
        gst_video_frame_unmap(&frame);
    }
    gst_sample_unref(sample);
    return done;
}

}
