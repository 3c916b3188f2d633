/* Natives of media.content.unknown.Handler that hand Java the current video
 * frame: a direct byte buffer over it, a copy of it, or a paint of the
 * player's framebuffer through the host's AWT framebuffer agent.
 *
 * Adapters: the lease on the player, one call to the engine's frame access
 * (frame_access.cpp, where the locking is described) and the Java object
 * made of its result. */
#include <jni.h>

#include "GstPlayer.h"
#include "frame_views.h"
#include "handler_underscore_natives.h"
#include "media_content_unknown_Handler.h"
#include "player_lifetime.h"
#include "tessel_export.h"
#include "tessel_log.h"

extern "C" {

/* A direct buffer over the current frame's pixels, or null.
 *
 * Lifetime of the buffer: it is a view of the converter's pixel store,
 * which every later frame rewrites in place. The store is counted for the
 * view (frame_store.h) and stays allocated until Java has collected the
 * buffer (frame_views.h): a resize, nativeClose on any thread, or the
 * player's release leave it readable. After the player's end it shows the
 * last frame. */
TESSEL_EXPORT jobject JNICALL Java_media_content_unknown_Handler_nativeGetFrame(JNIEnv *env, jclass, jint handle)
{
    TLOG(MSG_TRACE1, "--> Handler.nativeGetFrame (handle:%p)\n", handle_as_pointer(handle));
    frame_views_sweep(env);
    jobject result = nullptr;
    EngineLease lease(handle);
    gint64 capacity = 0;
    FrameStore *store = nullptr;
    void *data = lease.engine() != nullptr ? GstPlayerFrameView(lease.engine(), &capacity, &store) : nullptr;
    if (data != nullptr) {
        result = env->NewDirectByteBuffer(data, capacity);
        if (result == nullptr) {
            TLOG(MSG_ERROR, "Handler.nativeGetFrame: ERROR: Failed to create nio ByteBuffer\n");
        } else if (!frame_views_add(env, result, store)) {
            TLOG(MSG_ERROR, "Handler.nativeGetFrame: ERROR: cannot keep track of the nio ByteBuffer\n");
            env->DeleteLocalRef(result);
            result = nullptr;
        }
        if (result == nullptr)
            frame_store_release_view(store);
    }
    TLOG(MSG_TRACE1, "Handler.nativeGetFrame --> (buf:%p)\n", static_cast<void *>(result));
    return result;
}

/* A copy of the current frame's first video_width * video_height * 3 bytes,
 * or null. */
TESSEL_EXPORT jbyteArray JNICALL Java_media_content_unknown_Handler_nativeGetFrame_RGB(JNIEnv *env, jclass,
                                                                                      jint handle)
{
    TLOG(MSG_TRACE1, "--> Handler.nativeGetFrame_RGB (handle:%p)\n", handle_as_pointer(handle));
    EngineLease lease(handle);
    GstPlayerEngine *engine = lease.engine();
    if (engine == nullptr)
        return nullptr;
    const gint64 wanted = GstPlayerFrameBytes(engine);
    if (wanted < 0)
        return nullptr;
    if (wanted > G_MAXINT32) {
        TLOG(MSG_ERROR, "ERROR: ...nativeGetFrame_RGB: cannot create Java array\n");
        return nullptr;
    }
    jbyteArray array = env->NewByteArray(static_cast<jsize>(wanted));
    if (array == nullptr) {
        TLOG(MSG_ERROR, "ERROR: ...nativeGetFrame_RGB: cannot create Java array\n");
        return nullptr;
    }
    jbyte *elements = env->GetByteArrayElements(array, nullptr);
    if (elements == nullptr) {
        TLOG(MSG_ERROR, "ERROR: ...nativeGetFrame_RGB: cannot create native array\n");
        return nullptr;
    }
    const int copied = GstPlayerCopyFrame(engine, elements, wanted);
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

TESSEL_EXPORT void JNICALL Java_media_content_unknown_Handler_nativePaintFrame(JNIEnv *env, jclass, jint handle,
                                                                               jint p1, jint p2, jint p3, jint p4,
                                                                               jint p5, jint p6, jint p7, jint p8)
{
    EngineLease lease(handle);
    if (lease.engine() == nullptr)
        return;
    const jint values[8] = {p1, p2, p3, p4, p5, p6, p7, p8};
    GstPlayerPaintFrame(lease.engine(), env, values);
}

} // extern "C"
