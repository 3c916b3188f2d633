/* Natives of media.content.unknown.Handler that hand Java the current video
 * frame: a direct byte buffer over it, a copy of it, or a paint of the
 * player's framebuffer through the host's AWT framebuffer agent.
 *
 * Called on any Java thread while the streaming thread replaces the current
 * frame and the main-loop thread uploads it; the frame state is read under
 * the engine's frame_lock. The byte counts are 3 per pixel: with the
 * engine's INT_SRGB converter they cover the first three quarters of the
 * frame's bytes, in INT_SRGB byte order.
 *
 * Lifetime of the direct buffer from nativeGetFrame: it is a view of the
 * converter's pixel store, rewritten in place by every later frame. A resize
 * replaces the store, but the engine keeps replaced stores until the player
 * is released, so a view stays readable while the player lives. After
 * nativeClose the memory is gone: Java must drop its views before it closes
 * the player (the Java classes do, and hand applications copies only). */
#include <jni.h>

#include <cstring>

#include "GstPlayer.h"
#include "awt_agent_framebuffer.h"
#include "player_lifetime.h"
#include "handler_underscore_natives.h"
#include "media_content_unknown_Handler.h"
#include "tessel_export.h"
#include "tessel_log.h"

namespace {

/* Bytes Java may read of a w x h frame, or 0 when there is no size. */
gint64 java_frame_bytes(gint width, gint height)
{
    if (width <= 0 || height <= 0)
        return 0;
    return static_cast<gint64>(width) * height * 3;
}

class FrameLock {
public:
    explicit FrameLock(GstPlayerEngine *engine) : mutex_(&engine->frame_lock) { g_mutex_lock(mutex_); }
    ~FrameLock() { g_mutex_unlock(mutex_); }
    FrameLock(const FrameLock &) = delete;
    FrameLock &operator=(const FrameLock &) = delete;

private:
    GMutex *mutex_;
};

} // namespace

extern "C" {

/* A direct buffer of video_width * video_height * 3 bytes over the current
 * frame's pixels, or null. See the lifetime rule above. */
TESSEL_EXPORT jobject JNICALL Java_media_content_unknown_Handler_nativeGetFrame(JNIEnv *env, jclass, jint handle)
{
    TLOG(MSG_TRACE1, "--> Handler.nativeGetFrame (handle:%p)\n", handle_as_pointer(handle));
    jobject result = nullptr;
    EngineLease lease(handle);
    GstPlayerEngine *engine = lease.engine();
    GstBuffer *frame = nullptr;
    void *data = nullptr;
    gint64 capacity = 0;
    if (engine != nullptr) {
        FrameLock lock(engine);
        GstBuffer *current = engine->javaSinkPriv.current_frame;
        if (current != nullptr) {
            frame = gst_buffer_ref(current);
            if (frame == nullptr) {
                TLOG(MSG_ERROR, "Handler.nativeGetFrame: ERROR: Failed to get reference to framebuffer %p\n",
                     static_cast<void *>(current));
            } else {
                GstMapInfo map;
                const bool mapped = gst_buffer_n_memory(frame) > 0 && gst_buffer_map(frame, &map, GST_MAP_READ);
                if (!mapped || map.data == nullptr) {
                    TLOG(MSG_DEBUG1, "Handler.nativeGetFrame: no data in frame\n");
                } else {
                    const gint64 wanted = java_frame_bytes(engine->video_width, engine->video_height);
                    /* A view never reaches past the frame's bytes. */
                    if (map.size == 0 || wanted == 0 || wanted > static_cast<gint64>(map.size)) {
                        TLOG(MSG_DEBUG1, "Handler.nativeGetFrame: WARNING: invalid size, width or height (%d, %d, %d)\n",
                             static_cast<int>(map.size), engine->video_width, engine->video_height);
                    } else {
                        data = map.data;
                        capacity = wanted;
                    }
                }
                if (mapped)
                    gst_buffer_unmap(frame, &map);
            }
        }
    }
    /* The store stays allocated until the player is released (retired
     * stores), and the lease keeps the player from being released. */
    if (data != nullptr) {
        result = env->NewDirectByteBuffer(data, capacity);
        if (result == nullptr)
            TLOG(MSG_ERROR, "Handler.nativeGetFrame: ERROR: Failed to create nio ByteBuffer\n");
    }
    if (frame != nullptr)
        gst_buffer_unref(frame);
    TLOG(MSG_TRACE1, "Handler.nativeGetFrame --> (buf:%p)\n", static_cast<void *>(result));
    return result;
}

/* A copy of the current frame's first video_width * video_height * 3 bytes,
 * made under the frame lock, or null. */
TESSEL_EXPORT jbyteArray JNICALL Java_media_content_unknown_Handler_nativeGetFrame_RGB(JNIEnv *env, jclass, jint handle)
{
    TLOG(MSG_TRACE1, "--> Handler.nativeGetFrame_RGB (handle:%p)\n", handle_as_pointer(handle));
    EngineLease lease(handle);
    GstPlayerEngine *engine = lease.engine();
    if (engine == nullptr)
        return nullptr;
    gint width, height;
    {
        FrameLock lock(engine);
        width = engine->video_width;
        height = engine->video_height;
    }
    if (width == -1 || height == -1) {
        TLOG(MSG_ERROR, "ERROR: ...nativeGetFrame_RGB: no width/height\n");
        return nullptr;
    }
    const gint64 wanted = java_frame_bytes(width, height);
    if (wanted > G_MAXINT32) {
        TLOG(MSG_ERROR, "ERROR: ...nativeGetFrame_RGB: cannot create Java array\n");
        return nullptr;
    }
    const jsize n = static_cast<jsize>(wanted);
    jbyteArray array = env->NewByteArray(n);
    if (array == nullptr) {
        TLOG(MSG_ERROR, "ERROR: ...nativeGetFrame_RGB: cannot create Java array\n");
        return nullptr;
    }
    jbyte *elements = env->GetByteArrayElements(array, nullptr);
    if (elements == nullptr) {
        TLOG(MSG_ERROR, "ERROR: ...nativeGetFrame_RGB: cannot create native array\n");
        return nullptr;
    }
    bool copied = false;
    {
        FrameLock lock(engine);
        GstBuffer *current = engine->javaSinkPriv.current_frame;
        GstMapInfo map;
        if (current != nullptr && gst_buffer_n_memory(current) > 0 && gst_buffer_map(current, &map, GST_MAP_READ)) {
            /* The size may have changed since the array was made: copy only
             * while the frame still matches it. */
            if (map.data != nullptr && java_frame_bytes(engine->video_width, engine->video_height) == wanted &&
                static_cast<gint64>(map.size) >= wanted) {
                std::memcpy(elements, map.data, static_cast<size_t>(n));
                copied = true;
            }
            gst_buffer_unmap(current, &map);
        }
    }
    env->ReleaseByteArrayElements(array, elements, copied ? 0 : JNI_ABORT);
    if (!copied) {
        env->DeleteLocalRef(array);
        return nullptr;
    }
    TLOG(MSG_TRACE1, "Handler.nativeGetFrame_RGB -->\n");
    return array;
}

/* Not supported: always null. */
TESSEL_EXPORT jintArray JNICALL Java_media_content_unknown_Handler_nativeGetFrame_sRGB(JNIEnv *, jclass, jint handle)
{
    TLOG(MSG_TRACE1, "--> Handler.nativeGetFrame_sRGB (handle:%p)\n", handle_as_pointer(handle));
    return nullptr;
}

/* Paints the player's framebuffer through the host's agent and clears
 * new_frame_ready, so that the main loop may upload the next frame. While
 * streaming, a paint whose target (p7 x p8) is smaller than its source
 * (p3 x p4) is skipped. The agent runs under the frame lock: it must not
 * call back into a frame native of the same player. */
TESSEL_EXPORT void JNICALL Java_media_content_unknown_Handler_nativePaintFrame(JNIEnv *env, jclass, jint handle,
                                                                               jint p1, jint p2, jint p3, jint p4,
                                                                               jint p5, jint p6, jint p7, jint p8)
{
    EngineLease lease(handle);
    GstPlayerEngine *engine = lease.engine();
    if (engine == nullptr)
        return;
    FrameLock lock(engine);
    Converter *converter = engine->converter;
    if (converter == nullptr)
        return;
    TLOG(MSG_TRACE1, "--> Handler.nativePaintFrame (handle:%p)\n", handle_as_pointer(handle));
    if (engine->video_width == -1 || engine->video_height == -1) {
        converter->new_frame_ready = 0;
        TLOG(MSG_ERROR, "ERROR: ...nativePaintFrame: no width/height\n");
        return;
    }
    if (engine->player_state == PLAYER_STREAMING && (p8 < p4 || p7 < p3)) {
        converter->new_frame_ready = 0;
        TLOG(MSG_TRACE1, "Handler.nativePaintFrame NOP -->\n");
        return;
    }
    /* Before the first upload there is no framebuffer to paint. */
    if (converter->framebuffer != nullptr)
        awtAgentFramebuffer_paintFrameBuffer(env, converter->framebuffer, engine->video_width,
                                             engine->video_height, p1, p2, p3, p4, p5, p6, p7, p8);
    converter->new_frame_ready = 0;
    TLOG(MSG_TRACE1, "Handler.nativePaintFrame -->\n");
}

} // extern "C"
