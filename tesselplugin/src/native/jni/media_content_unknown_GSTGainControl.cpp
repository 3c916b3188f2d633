/* Natives of media.content.unknown.GSTGainControl: the audio level, which
 * is the engine's volume (LEVEL_TO_VOLUME_MULTIPLIER is 1.0).
 *
 * Called on Java threads, each holding a lease on its player. A handle that
 * names no player reaches the engine as a null engine, which answers as a
 * player without a pipeline does: a get gives 0.0, a set changes nothing. */
#include <jni.h>

#include "GstPlayer.h"
#include "player_lifetime.h"
#include "media_content_unknown_GSTGainControl.h"
#include "tessel_export.h"
#include "tessel_log.h"

#define LEVEL_TO_VOLUME_MULTIPLIER 1.0

extern "C" {

/* Returns the level now set, which is the level asked for. */
TESSEL_EXPORT jfloat JNICALL Java_media_content_unknown_GSTGainControl_nativeSetLevel(JNIEnv *, jobject, jint handle,
                                                                                     jfloat level)
{
    TLOG(MSG_TRACE1, "--> GSTGainControl.nativeSetLevel (handle:%p)\n", handle_as_pointer(handle));
    EngineLease lease(handle);
    const double wide_level = level;
    const double volume = wide_level * LEVEL_TO_VOLUME_MULTIPLIER;
    TLOG(MSG_DEBUG1, "GSTGainControl.nativeSetLevel: Setting volume to %lf (for level %f)\n", volume, wide_level);
    const double set = GstPlayerSetVolume(lease.engine(), volume);
    TLOG(MSG_DEBUG1, "GSTGainControl.nativeSetLevel: volume set is %lf for volume %lf \n", set, volume);
    const jfloat result = static_cast<jfloat>(set / LEVEL_TO_VOLUME_MULTIPLIER);
    TLOG(MSG_DEBUG1, "GSTGainControl.nativeSetLevel: (volume / LEVEL_TO_VOLUME_MULTIPLIER) = %f\n",
         static_cast<double>(result));
    TLOG(MSG_TRACE1, "GSTGainControl.nativeSetLevel -->\n");
    return result;
}

TESSEL_EXPORT jfloat JNICALL Java_media_content_unknown_GSTGainControl_nativeGetLevel(JNIEnv *, jobject, jint handle)
{
    TLOG(MSG_TRACE1, "--> GSTGainControl.nativeGetLevel (handle:%p)\n", handle_as_pointer(handle));
    EngineLease lease(handle);
    const double volume = GstPlayerGetVolume(lease.engine());
    const jfloat level = static_cast<jfloat>(volume / LEVEL_TO_VOLUME_MULTIPLIER);
    TLOG(MSG_DEBUG1, "GSTGainControl.nativeGetLevel: got volume %lf (level=%f)\n", volume, static_cast<double>(level));
    TLOG(MSG_TRACE1, "GSTGainControl.nativeGetLevel -->\n");
    return level;
}

/* Mute is kept by the player across a new open; the level is not touched. */
TESSEL_EXPORT jint JNICALL Java_media_content_unknown_GSTGainControl_nativeSetMute(JNIEnv *, jobject, jint handle,
                                                                                  jboolean mute)
{
    EngineLease lease(handle);
    return GstPlayerSetMute(lease.engine(), mute ? 1 : 0);
}

TESSEL_EXPORT jint JNICALL Java_media_content_unknown_GSTGainControl_nativeIsMute(JNIEnv *, jobject, jint handle)
{
    EngineLease lease(handle);
    return GstPlayerGetMute(lease.engine());
}

} // extern "C"
