/* Natives of media.content.unknown.Handler for what an application asks of
 * its media beyond playback control: whether the main loop runs, the media
 * information, a snapshot of the whole picture, and the audio and subtitle
 * tracks.
 *
 * Thin adapters over the engine, called on any Java thread, each holding a
 * lease on its player for the length of the call; a handle that names no
 * player gets the failure value (0, null) without a log line. */
#include <jni.h>

#include "GstPlayer.h"
#include "player_lifetime.h"
#include "media_content_unknown_Handler.h"
#include "tessel_export.h"
#include "tessel_log.h"

extern "C" {

TESSEL_EXPORT jint JNICALL Java_media_content_unknown_Handler_nativeIsMainLoopRunning(JNIEnv *, jclass, jint handle)
{
    EngineLease lease(handle);
    return GstPlayerIsMainLoopRunning(lease.engine()) ? 1 : 0;
}

/* Names and values, alternating; null when the handle names no player. */
TESSEL_EXPORT jobjectArray JNICALL Java_media_content_unknown_Handler_nativeGetMediaInfo(JNIEnv *env, jclass,
                                                                                        jint handle)
{
    EngineLease lease(handle);
    if (lease.engine() == nullptr)
        return nullptr;
    GPtrArray *pairs = GstPlayerGetMediaInfo(lease.engine());
    jclass string_class = env->FindClass("java/lang/String");
    jobjectArray result =
        string_class != nullptr ? env->NewObjectArray(static_cast<jsize>(pairs->len), string_class, nullptr) : nullptr;
    for (guint i = 0; result != nullptr && i < pairs->len; i++) {
        jstring item = GstPlayerNewJavaString(env, static_cast<const gchar *>(g_ptr_array_index(pairs, i)));
        if (item == nullptr) {
            result = nullptr; /* out of memory: the pending error goes to Java */
            break;
        }
        env->SetObjectArrayElement(result, static_cast<jsize>(i), item);
        env->DeleteLocalRef(item);
    }
    if (string_class != nullptr)
        env->DeleteLocalRef(string_class);
    g_ptr_array_unref(pairs);
    return result;
}

/* The current frame's words (width * height of them), with width and height
 * written to size[0] and size[1]; null before the first frame. */
TESSEL_EXPORT jintArray JNICALL Java_media_content_unknown_Handler_nativeSnapshot(JNIEnv *env, jclass, jint handle,
                                                                                 jintArray size)
{
    EngineLease lease(handle);
    GstPlayerEngine *engine = lease.engine();
    if (engine == nullptr || size == nullptr || env->GetArrayLength(size) < 2)
        return nullptr;
    gint width, height;
    if (!GstPlayerPictureSize(engine, &width, &height))
        return nullptr;
    struct Target {
        JNIEnv *env;
        jintArray pixels;
    } target = {env, env->NewIntArray(width * height)};
    if (target.pixels == nullptr)
        return nullptr;
    const auto fill = [](const guint32 *words, gsize count, void *context) {
        auto *into = static_cast<Target *>(context);
        into->env->SetIntArrayRegion(into->pixels, 0, static_cast<jsize>(count),
                                     reinterpret_cast<const jint *>(words));
    };
    if (!GstPlayerReadPicture(engine, width, height, fill, &target)) {
        env->DeleteLocalRef(target.pixels);
        return nullptr;
    }
    const jint dims[2] = {width, height};
    env->SetIntArrayRegion(size, 0, 2, dims);
    return target.pixels;
}

TESSEL_EXPORT jint JNICALL Java_media_content_unknown_Handler_nativeSetAudioTrack(JNIEnv *, jclass, jint handle,
                                                                                 jint index)
{
    EngineLease lease(handle);
    if (lease.engine() == nullptr)
        return 0;
    return GstPlayerSetAudioTrack(lease.engine(), index);
}

TESSEL_EXPORT jint JNICALL Java_media_content_unknown_Handler_nativeSetSubtitleTrack(JNIEnv *, jclass, jint handle,
                                                                                    jint index)
{
    EngineLease lease(handle);
    if (lease.engine() == nullptr)
        return 0;
    return GstPlayerSetSubtitleTrack(lease.engine(), index);
}

/* A null URI removes the external subtitles. */
TESSEL_EXPORT jint JNICALL Java_media_content_unknown_Handler_nativeSetSubtitleUri(JNIEnv *env, jclass, jint handle,
                                                                                  jstring juri)
{
    EngineLease lease(handle);
    if (lease.engine() == nullptr)
        return 0;
    const char *uri = juri != nullptr ? env->GetStringUTFChars(juri, nullptr) : nullptr;
    if (juri != nullptr && uri == nullptr)
        return 0;
    const int result = GstPlayerSetSubtitleUri(lease.engine(), uri);
    if (uri != nullptr)
        env->ReleaseStringUTFChars(juri, uri);
    return result;
}

} // extern "C"
