/* Java's access to the current frame: a view of its pixels, a copy of them,
 * and the paint of the framebuffer the main loop uploaded it into, with the
 * new_frame_ready hand-shake (uploads set it, paints clear it).
 *
 * Any Java thread, holding the player (a lease), while the streaming thread
 * replaces the current frame and the main loop uploads it. The frame state is
 * read under frame_lock. The paint calls the agent, which may call Java,
 * without holding frame_lock: Java may do anything there, closing the player
 * included, and the streaming thread must be able to finish its frame for
 * the pipeline to stop. The framebuffer stays valid meanwhile because the
 * display unit's paint count keeps the main loop from freeing or replacing
 * it (display.h).
 *
 * The byte counts are 3 per pixel: with the engine's INT_SRGB converter they
 * cover the first three quarters of the frame's bytes, in INT_SRGB order.
 * The view's lifetime: it points into the converter's pixel store, rewritten
 * in place by every later frame. The store is counted (frame_store.h): each
 * view holds it until Java has collected the view, so neither a resize nor
 * the player's close and release, on whatever thread, frees memory a view
 * can still read. */
#include "engine_internal.h"

#include <cstring>

namespace {

/* Bytes Java may read of a w x h frame, or 0 when there is no size. */
gint64 java_frame_bytes(gint width, gint height)
{
    if (width <= 0 || height <= 0)
        return 0;
    return static_cast<gint64>(width) * height * 3;
}

} // namespace

extern "C" {

void *GstPlayerFrameView(GstPlayerEngine *engine, gint64 *capacity, FrameStore **store)
{
    *store = NULL;
    void *data = NULL;
    GstBuffer *frame = NULL;
    engine_mutex_lock(&engine->frame_lock);
    engine_convert_current(engine);
    GstBuffer *current = engine->javaSinkPriv.current_frame;
    if (current != NULL) {
        frame = gst_buffer_ref(current);
        if (frame == NULL) {
            TLOG(MSG_ERROR, "Handler.nativeGetFrame: ERROR: Failed to get reference to framebuffer %p\n",
                 static_cast<void *>(current));
        } else {
            GstMapInfo map;
            const bool mapped = gst_buffer_n_memory(frame) > 0 && gst_buffer_map(frame, &map, GST_MAP_READ);
            if (!mapped || map.data == NULL) {
                TLOG(MSG_DEBUG1, "Handler.nativeGetFrame: no data in frame\n");
            } else {
                const gint64 wanted = java_frame_bytes(engine->video_width, engine->video_height);
                /* A view never reaches past the frame's bytes. */
                if (map.size == 0 || wanted == 0 || wanted > static_cast<gint64>(map.size)) {
                    TLOG(MSG_DEBUG1, "Handler.nativeGetFrame: WARNING: invalid size, width or height (%d, %d, %d)\n",
                         static_cast<int>(map.size), engine->video_width, engine->video_height);
                } else if ((*store = engine_store_of(engine, map.data)) == NULL) {
                    TLOG(MSG_ERROR, "Handler.nativeGetFrame: ERROR: frame is not in a pixel store\n");
                } else {
                    /* Counted before frame_lock is let go: from here on
                     * neither a resize nor the release frees the store
                     * while the view may be read. */
                    frame_store_add_view(*store);
                    data = map.data;
                    *capacity = wanted;
                }
            }
            if (mapped)
                gst_buffer_unmap(frame, &map);
        }
    }
    engine_mutex_unlock(&engine->frame_lock);
    if (frame != NULL)
        gst_buffer_unref(frame);
    return data;
}

gint64 GstPlayerFrameBytes(GstPlayerEngine *engine)
{
    engine_mutex_lock(&engine->frame_lock);
    const gint width = engine->video_width;
    const gint height = engine->video_height;
    engine_mutex_unlock(&engine->frame_lock);
    if (width == -1 || height == -1) {
        TLOG(MSG_ERROR, "ERROR: ...nativeGetFrame_RGB: no width/height\n");
        return -1;
    }
    return java_frame_bytes(width, height);
}

int GstPlayerCopyFrame(GstPlayerEngine *engine, void *dest, gint64 bytes)
{
    int copied = 0;
    engine_mutex_lock(&engine->frame_lock);
    engine_convert_current(engine);
    GstBuffer *current = engine->javaSinkPriv.current_frame;
    GstMapInfo map;
    if (current != NULL && gst_buffer_n_memory(current) > 0 && gst_buffer_map(current, &map, GST_MAP_READ)) {
        /* The size may have changed since the caller asked for it: copy
         * only while the frame still matches. */
        if (map.data != NULL && java_frame_bytes(engine->video_width, engine->video_height) == bytes &&
            static_cast<gint64>(map.size) >= bytes) {
            std::memcpy(dest, map.data, static_cast<size_t>(bytes));
            copied = 1;
        }
        gst_buffer_unmap(current, &map);
    }
    engine_mutex_unlock(&engine->frame_lock);
    return copied;
}

int GstPlayerPictureSize(GstPlayerEngine *engine, gint *width, gint *height)
{
    const int window = engine_window_picture(engine, width, height, NULL, NULL);
    if (window >= 0)
        return window && static_cast<gint64>(*width) * *height <= G_MAXINT32 / 4;
    engine_mutex_lock(&engine->frame_lock);
    *width = engine->video_width;
    *height = engine->video_height;
    engine_mutex_unlock(&engine->frame_lock);
    return engine_picture_fits(*width, *height);
}

int GstPlayerReadPicture(GstPlayerEngine *engine, gint width, gint height,
                         void (*read)(const guint32 *words, gsize count, void *context), void *context)
{
    const int window = engine_window_picture(engine, &width, &height, read, context);
    if (window >= 0)
        return window;
    const gsize count = static_cast<gsize>(width) * static_cast<gsize>(height);
    int copied = 0;
    engine_mutex_lock(&engine->frame_lock);
    engine_convert_current(engine);
    GstBuffer *current = engine->javaSinkPriv.current_frame;
    GstMapInfo map;
    if (current != NULL && engine->video_width == width && engine->video_height == height &&
        gst_buffer_n_memory(current) > 0 && gst_buffer_map(current, &map, GST_MAP_READ)) {
        /* The size may have changed since the caller asked for it: only a
         * frame that still has it is read. */
        if (map.data != NULL && map.size >= count * 4) {
            read(reinterpret_cast<const guint32 *>(map.data), count, context);
            copied = 1;
        }
        gst_buffer_unmap(current, &map);
    }
    engine_mutex_unlock(&engine->frame_lock);
    return copied;
}

void GstPlayerPaintFrame(GstPlayerEngine *engine, JNIEnv *env, const jint p[8])
{
    engine_mutex_lock(&engine->frame_lock);
    Converter *converter = engine->converter;
    if (converter == NULL) {
        engine_mutex_unlock(&engine->frame_lock);
        return;
    }
    TLOG(MSG_TRACE1, "--> Handler.nativePaintFrame (handle:%p)\n",
         reinterpret_cast<void *>(static_cast<intptr_t>(engine->java_handle)));
    const gint width = engine->video_width;
    const gint height = engine->video_height;
    if (width == -1 || height == -1) {
        converter->new_frame_ready = 0;
        engine_mutex_unlock(&engine->frame_lock);
        TLOG(MSG_ERROR, "ERROR: ...nativePaintFrame: no width/height\n");
        return;
    }
    if (engine_player_state(engine) == PLAYER_STREAMING && (p[7] < p[3] || p[6] < p[2])) {
        converter->new_frame_ready = 0;
        engine_mutex_unlock(&engine->frame_lock);
        TLOG(MSG_TRACE1, "Handler.nativePaintFrame NOP -->\n");
        return;
    }
    /* Frames a component converted itself were not uploaded: this paint
     * converts and uploads the current one first. */
    if (engine->javaSinkPriv.paint_from_decoded) {
        engine_convert_current(engine);
        display_upload(&engine->display, env, converter);
    }
    /* Before the first upload there is no framebuffer to paint. */
    void *framebuffer = display_paint_begin(&engine->display, converter);
    engine_mutex_unlock(&engine->frame_lock);

    if (framebuffer != NULL)
        display_paint_run(env, framebuffer, width, height, p);

    engine_mutex_lock(&engine->frame_lock);
    display_paint_end(&engine->display, framebuffer, engine->converter);
    engine_mutex_unlock(&engine->frame_lock);
    TLOG(MSG_TRACE1, "Handler.nativePaintFrame -->\n");
}

int GstPlayerTakeDecoded(GstPlayerEngine *engine, gint width, gint height, guint32 known, DecodedFrame *frame)
{
    engine_mutex_lock(&engine->frame_lock);
    JavaSinkPriv *sink_priv = &engine->javaSinkPriv;
    sink_priv->paint_from_decoded = 1;
    /* The frame no longer waits for an agent paint: the next is announced. */
    if (engine->converter)
        engine->converter->new_frame_ready = 0;
    const DecodedFrame *decoded = &sink_priv->decoded;
    int result;
    if (decoded->buffer == NULL) {
        result = -1;
    } else if (decoded->layout.width != width || decoded->layout.height != height) {
        result = -2;
    } else if (decoded->generation == known) {
        result = 0;
    } else {
        *frame = *decoded;
        frame->buffer = gst_buffer_ref(decoded->buffer);
        result = 1;
    }
    engine_mutex_unlock(&engine->frame_lock);
    return result;
}

int GstPlayerConvertDecoded(const DecodedFrame *frame, guint8 *out, gsize stride)
{
    GstMapInfo map;
    if (frame->buffer == NULL || !gst_buffer_map(frame->buffer, &map, GST_MAP_READ))
        return 0;
    const int written = convert_frame_into(&frame->layout, frame->format_code, frame->colours, INT_SRGB, map.data,
                                           map.size, out, stride);
    gst_buffer_unmap(frame->buffer, &map);
    return written;
}

void GstPlayerDropDecoded(DecodedFrame *frame)
{
    if (frame->buffer != NULL)
        gst_buffer_unref(frame->buffer);
    frame->buffer = NULL;
}

}
