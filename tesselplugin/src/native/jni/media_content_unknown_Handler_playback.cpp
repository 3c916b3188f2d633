/* Natives of media.content.unknown.Handler for the playback controls beyond
 * start, stop, seek and rate: seeks with a precision, looping, the stop time
 * and frame steps.
 *
 * Thin adapters over the engine, called on any Java thread, each holding a
 * lease on its player for the length of the call; a handle that names no
 * player gets 0 without a log line. */
#include <jni.h>

#include "GstPlayer.h"
#include "player_lifetime.h"
#include "media_content_unknown_Handler.h"
#include "tessel_export.h"
#include "tessel_log.h"

extern "C" {

TESSEL_EXPORT jint JNICALL Java_media_content_unknown_Handler_nativeSeekTo(JNIEnv *, jclass, jint handle, jlong time,
                                                                           jboolean keyUnit)
{
    EngineLease lease(handle);
    if (lease.engine() == nullptr)
        return 0;
    const int result = GstPlayerSeek(lease.engine(), time, keyUnit ? 1 : 0);
    TLOG(MSG_DEBUG1, "nativeSeekTo: handle:%p %lldns %s %s\n", handle_as_pointer(handle),
         static_cast<long long>(time), keyUnit ? "key unit" : "accurate", result ? "ok" : "fail");
    return result;
}

TESSEL_EXPORT jint JNICALL Java_media_content_unknown_Handler_nativeSetLooping(JNIEnv *, jclass, jint handle,
                                                                               jboolean looping)
{
    EngineLease lease(handle);
    return lease.engine() == nullptr ? 0 : GstPlayerSetLooping(lease.engine(), looping ? 1 : 0);
}

TESSEL_EXPORT jint JNICALL Java_media_content_unknown_Handler_nativeSetStopTime(JNIEnv *, jclass, jint handle,
                                                                                jlong stop)
{
    EngineLease lease(handle);
    return lease.engine() == nullptr ? 0 : GstPlayerSetStopTime(lease.engine(), stop);
}

TESSEL_EXPORT jint JNICALL Java_media_content_unknown_Handler_nativeStepFrame(JNIEnv *, jclass, jint handle)
{
    EngineLease lease(handle);
    return lease.engine() == nullptr ? 0 : GstPlayerStepFrame(lease.engine());
}

}
