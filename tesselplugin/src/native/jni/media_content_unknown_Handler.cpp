/* Natives of media.content.unknown.Handler: start-up, the player's
 * lifecycle, its main loop, the log level and the media format.
 *
 * Thin adapters over the engine. Every handle from Java goes through the
 * player registry (player_lifetime.h): a zero, unknown or closed handle
 * reaches no engine. Called on Java threads; nativeRunMainLoop keeps its
 * thread in the main loop. */
#include <jni.h>

#include <mutex>

#include "GstPlayer.h"
#include "frame_views.h"
#include "player_lifetime.h"
#include "handler_underscore_natives.h"
#include "media_content_unknown_Handler.h"
#include "mediaformat.h"
#include "tessel_export.h"
#include "tessel_log.h"

namespace {

/* Binds the two frame natives whose Java names hold an underscore under
 * their plain symbol names (handler_underscore_natives.h). */
void register_underscore_natives(JNIEnv *env, jclass handler)
{
    const JNINativeMethod methods[] = {
        {const_cast<char *>("nativeGetFrame_RGB"), const_cast<char *>("(I)[B"),
         reinterpret_cast<void *>(Java_media_content_unknown_Handler_nativeGetFrame_RGB)},
        {const_cast<char *>("nativeGetFrame_sRGB"), const_cast<char *>("(I)[I"),
         reinterpret_cast<void *>(Java_media_content_unknown_Handler_nativeGetFrame_sRGB)},
    };
    if (env->RegisterNatives(handler, methods, 2) != JNI_OK)
        env->ExceptionClear();
}

} // namespace

extern "C" {

/* Once per process before anything else, from Handler's static
 * initialiser; later calls do nothing new. handler is the class itself,
 * whichever class loader loaded it: the engine binds its call-backs to it. */
TESSEL_EXPORT void JNICALL Java_media_content_unknown_Handler_nativeInit(JNIEnv *env, jclass handler)
{
    MediaFormatInitIDs(env);
    player_set_media_format_release(MediaFormatRelease);
    GstPlayerInit(env);
    GstPlayerBindJavaCallbacks(env, handler);
    register_underscore_natives(env, handler);
}

TESSEL_EXPORT jint JNICALL Java_media_content_unknown_Handler_nativeCreate(JNIEnv *env, jclass)
{
    TLOG(MSG_DEBUG1, "--> Handler.nativeCreate\n");
    frame_views_sweep(env);
    GstPlayerEngine *engine = nullptr;
    if (GstPlayerCreate(&engine)) {
        const jint handle = player_register(engine);
        if (handle != 0) {
            TLOG(MSG_DEBUG1, "Handler.nativeCreate --> returning handle %p\n", handle_as_pointer(handle));
            return handle;
        }
        GstPlayerRelease(&engine);
    }
    TLOG(MSG_ERROR, "Handler.nativeCreate --> ERROR: Failed to create player\n");
    return 0;
}

/* The URI's characters are given back on every path. A null URI or a handle
 * that names no player fails like a failed open. */
TESSEL_EXPORT jint JNICALL Java_media_content_unknown_Handler_nativeOpen(JNIEnv *env, jclass, jint handle,
                                                                         jstring juri)
{
    jboolean is_copy = JNI_FALSE;
    const char *uri = juri != nullptr ? env->GetStringUTFChars(juri, &is_copy) : nullptr;
    TLOG(MSG_DEBUG1, "--> Handler.nativeOpen - %s %d\n", uri != nullptr ? uri : "(null)", 0);
    int result = 0;
    if (uri != nullptr) {
        EngineLease lease(handle);
        if (lease.engine() != nullptr)
            result = GstPlayerOpen(lease.engine(), uri, 0);
        env->ReleaseStringUTFChars(juri, uri);
    }
    if (result)
        TLOG(MSG_DEBUG1, "Handler.nativeOpen --> media opened\n");
    else
        TLOG(MSG_ERROR, "Handler.nativeOpen --> ERROR: Failed to open media\n");
    return result;
}

/* Closes and releases the player; the handle is dead afterwards, also when
 * the close itself failed. A handle that names no player fails the engine's
 * check like a null engine. */
TESSEL_EXPORT jint JNICALL Java_media_content_unknown_Handler_nativeClose(JNIEnv *env, jclass, jint handle)
{
    int result = 0;
    if (!player_close(handle, &result))
        result = GstPlayerClose(nullptr);
    /* Views of the player's stores outlive it until Java collects them. */
    frame_views_sweep(env);
    TLOG(MSG_DEBUG1, "nativeClose: handle:%p %s\n", handle_as_pointer(handle), result ? "ok" : "fail");
    return result;
}

/* Returns when the loop is quit (nativeStopMainLoop or nativeClose), at once
 * when the handle names no opened player. */
TESSEL_EXPORT void JNICALL Java_media_content_unknown_Handler_nativeRunMainLoop(JNIEnv *, jclass, jint handle)
{
    EngineLease lease(handle);
    if (lease.engine() != nullptr)
        GstPlayerRunMainLoop(lease.engine());
}

TESSEL_EXPORT void JNICALL Java_media_content_unknown_Handler_nativeStopMainLoop(JNIEnv *, jclass, jint handle)
{
    EngineLease lease(handle);
    if (lease.engine() != nullptr)
        GstPlayerStopMainLoop(lease.engine());
}

TESSEL_EXPORT void JNICALL Java_media_content_unknown_Handler_nativeSetLoggingLevel(JNIEnv *, jclass, jint level)
{
    __atomic_store_n(&current_msg_level, level, __ATOMIC_RELAXED);
    TLOG(MSG_DEBUG1, "Handler.nativeSetLoggingLevel: Set native logging level to %d\n", level);
}

TESSEL_EXPORT jint JNICALL Java_media_content_unknown_Handler_nativeIsRenderable(JNIEnv *, jclass)
{
    return GstPlayerIsRenderable() ? 1 : 0;
}

/* Copies Java's media description into the player's record, made on the
 * first call and reused afterwards (freed when the player is closed). */
TESSEL_EXPORT void JNICALL Java_media_content_unknown_Handler_nativeSetMediaFormat(JNIEnv *env, jclass, jint handle,
                                                                                  jobject jformat)
{
    TLOG(MSG_TRACE1, "Handler.nativeSetMediaFormat: Called\n");
    EngineLease lease(handle);
    GstPlayerEngine *engine = lease.engine();
    if (engine == nullptr) {
        TLOG(MSG_CRITICAL, "Handler.nativeSetMediaFormat: CRITICAL: Null Video Engine\n");
        return;
    }
    /* Two Java threads may set the format of one player at once. */
    static std::mutex media_format_mutex; /* guards engine->media_format of every player */
    std::lock_guard<std::mutex> guard(media_format_mutex);
    if (engine->media_format == nullptr) {
        MediaFormatCreate(&engine->media_format);
        if (engine->media_format == nullptr) {
            TLOG(MSG_ERROR, "Handler.nativeSetMediaFormat: ERROR: Failed to create media format\n");
            return;
        }
        TLOG(MSG_DEBUG1, "Handler.nativeSetMediaFormat: Created media format \n");
    } else {
        TLOG(MSG_DEBUG2, "Handler.nativeSetMediaFormat: Reusing existing media format structure\n");
    }
    MediaFormatSet(env, engine->media_format, jformat);
}

} // extern "C"
