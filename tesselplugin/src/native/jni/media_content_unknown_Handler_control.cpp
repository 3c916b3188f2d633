/* Natives of media.content.unknown.Handler for playback control: start,
 * stop, rate, seek, media time, duration, start time, media-bytes duration
 * and balance.
 *
 * Thin adapters over the engine, called on any Java thread, each holding a
 * lease on its player for the length of the call. A handle that names no
 * player is either answered here without a log line (media time, duration,
 * seek, media-bytes duration, balance) or passed on as a null engine, which
 * the engine refuses with its "Bad GstPlayerEngine Values" line. */
#include <jni.h>

#include "GstPlayer.h"
#include "player_lifetime.h"
#include "media_content_unknown_Handler.h"
#include "tessel_export.h"
#include "tessel_log.h"

namespace {

const char *ok_or_fail(int result)
{
    return result ? "ok" : "fail";
}

} // namespace

extern "C" {

TESSEL_EXPORT jint JNICALL Java_media_content_unknown_Handler_nativeStart(JNIEnv *, jclass, jint handle)
{
    EngineLease lease(handle);
    return GstPlayerStart(lease.engine());
}

TESSEL_EXPORT jint JNICALL Java_media_content_unknown_Handler_nativeStop(JNIEnv *, jclass, jint handle)
{
    EngineLease lease(handle);
    const int result = GstPlayerStop(lease.engine());
    TLOG(MSG_DEBUG1, "nativeStop ret: handle:%p %s\n", handle_as_pointer(handle), ok_or_fail(result));
    return result;
}

/* The float rate is widened to double, so the same Java float always
 * compares equal with the rate the engine saved. */
TESSEL_EXPORT jint JNICALL Java_media_content_unknown_Handler_nativeSetRate(JNIEnv *, jclass, jint handle,
                                                                            jfloat rate, jlong position)
{
    EngineLease lease(handle);
    const double wide_rate = rate;
    const int result = GstPlayerSetRate(lease.engine(), wide_rate, position);
    TLOG(MSG_DEBUG1, "nativeSetRate: handle:%p %f %lld %s\n", handle_as_pointer(handle), wide_rate,
         static_cast<long long>(position), ok_or_fail(result));
    return result;
}

TESSEL_EXPORT jint JNICALL Java_media_content_unknown_Handler_nativeSetMediaTime(JNIEnv *, jclass, jint handle,
                                                                                 jlong time)
{
    EngineLease lease(handle);
    if (lease.engine() == nullptr)
        return 0;
    const int result = GstPlayerSetMediaTime(lease.engine(), time);
    TLOG(MSG_DEBUG1, "nativeSetMediaTime: handle:%p %lldns %s\n", handle_as_pointer(handle),
         static_cast<long long>(time), ok_or_fail(result));
    return result;
}

/* The media time in ns, or -1. */
TESSEL_EXPORT jlong JNICALL Java_media_content_unknown_Handler_nativeGetMediaTime(JNIEnv *, jclass, jint handle)
{
    EngineLease lease(handle);
    if (lease.engine() == nullptr)
        return -1;
    gint64 time = 0;
    const int result = GstPlayerGetMediaTime(lease.engine(), &time);
    TLOG(MSG_DEBUG3, "nativeGetMediaTime: handle:%p %lldns %s\n", handle_as_pointer(handle),
         static_cast<long long>(time), ok_or_fail(result));
    return result ? time : -1;
}

/* The pixel aspect ratio of the video as numerator << 32 | denominator
 * (both positive), or 0 before the video size is known. */
TESSEL_EXPORT jlong JNICALL Java_media_content_unknown_Handler_nativeGetPixelAspectRatio(JNIEnv *, jclass,
                                                                                       jint handle)
{
    EngineLease lease(handle);
    if (lease.engine() == nullptr)
        return 0;
    int numerator = 0, denominator = 0;
    if (!GstPlayerGetPixelAspectRatio(lease.engine(), &numerator, &denominator) || numerator <= 0 ||
        denominator <= 0)
        return 0;
    return static_cast<jlong>(static_cast<uint32_t>(numerator)) << 32 | static_cast<uint32_t>(denominator);
}

/* The duration in ns, or 0. */
TESSEL_EXPORT jlong JNICALL Java_media_content_unknown_Handler_nativeGetDuration(JNIEnv *, jclass, jint handle)
{
    EngineLease lease(handle);
    if (lease.engine() == nullptr)
        return 0;
    gint64 duration = 0;
    const int result = GstPlayerGetDuration(lease.engine(), &duration);
    TLOG(MSG_DEBUG2, "nativeGetDuration: handle:%p %lldns %s\n", handle_as_pointer(handle),
         static_cast<long long>(duration), ok_or_fail(result));
    return result ? duration : 0;
}

TESSEL_EXPORT void JNICALL Java_media_content_unknown_Handler_nativeSetStartTime(JNIEnv *, jclass, jint handle,
                                                                                 jlong start)
{
    EngineLease lease(handle);
    GstPlayerSetStartTime(lease.engine(), start);
}

TESSEL_EXPORT jint JNICALL Java_media_content_unknown_Handler_nativeSetMediaBytesDuration(JNIEnv *, jclass,
                                                                                          jint handle, jlong duration)
{
    EngineLease lease(handle);
    if (lease.engine() == nullptr)
        return 0;
    return GstPlayerSetMediaBytesDuration(lease.engine(), duration);
}

/* Balance has no effect; the answer is always 1. */
TESSEL_EXPORT jint JNICALL Java_media_content_unknown_Handler_nativeSetBalance(JNIEnv *, jclass, jint handle,
                                                                               jfloat balance)
{
    EngineLease lease(handle);
    if (lease.engine() == nullptr)
        return 1;
    GstPlayerSetBalance(lease.engine(), balance);
    TLOG(MSG_DEBUG1, "nativeSetBalance: handle:%p %fns %s\n", handle_as_pointer(handle),
         static_cast<double>(balance), "ok");
    return 1;
}

} // extern "C"
