/* Natives of media.content.unknown.VideoSurface: the copy path of the video
 * components, where the decoded frame is converted once, at draw time,
 * straight into the component's int[].
 *
 * Adapter: the lease on the player, the engine's decoded frame taken under
 * its lock, and the conversion into the array without any lock of ours
 * (the frame's reference keeps its bytes; the Java caller holds the array's
 * monitor, so no reader sees a half-written picture). */
#include <jni.h>

#include "GstPlayer.h"
#include "media_content_unknown_VideoSurface.h"
#include "player_lifetime.h"
#include "tessel_export.h"
#include "tessel_log.h"

extern "C" {

TESSEL_EXPORT jint JNICALL Java_media_content_unknown_VideoSurface_nativeConvertFrame(JNIEnv *env, jclass, jint handle,
                                                                                      jintArray pixels, jint width,
                                                                                      jint height, jint known)
{
    if (pixels == nullptr || width <= 0 || height <= 0 ||
        static_cast<gint64>(width) * height > static_cast<gint64>(env->GetArrayLength(pixels)))
        return -1;
    EngineLease lease(handle);
    if (lease.engine() == nullptr)
        return -1;
    DecodedFrame frame;
    const int taken = GstPlayerTakeDecoded(lease.engine(), width, height, static_cast<guint32>(known), &frame);
    if (taken != 1)
        return taken;
    int written = 0;
    auto *out = static_cast<guint8 *>(env->GetPrimitiveArrayCritical(pixels, nullptr));
    if (out != nullptr) {
        written = GstPlayerConvertDecoded(&frame, out, static_cast<gsize>(width) * 4);
        /* Released with 0 also when nothing was written: the array then
         * keeps what it held. */
        env->ReleasePrimitiveArrayCritical(pixels, out, 0);
    }
    const jint generation = static_cast<jint>(frame.generation & 0x7fffffffu);
    GstPlayerDropDecoded(&frame);
    if (!written) {
        TLOG(MSG_ERROR, "VideoSurface.nativeConvertFrame: ERROR: the %dx%d frame could not be converted\n", width,
             height);
        return -1;
    }
    return generation;
}

}
