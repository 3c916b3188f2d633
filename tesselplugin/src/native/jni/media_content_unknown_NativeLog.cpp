/* Natives of media.content.unknown.NativeLog: the log's queue for Java
 * (tessel_log_queue.h). Called on Java threads; nativeTakeLine is called by
 * NativeLog's one delivery thread and may wait there (in native code, so the
 * JVM is not held up). */
#include <jni.h>

#include <climits>

#include "media_content_unknown_NativeLog.h"
#include "tessel_export.h"
#include "tessel_log_queue.h"

extern "C" {

TESSEL_EXPORT void JNICALL Java_media_content_unknown_NativeLog_nativeRoute(JNIEnv *, jclass, jboolean to_java)
{
    tessel_log_queue_enable(to_java == JNI_TRUE);
}

TESSEL_EXPORT jboolean JNICALL Java_media_content_unknown_NativeLog_nativeIsRouted(JNIEnv *, jclass)
{
    return tessel_log_queue_enabled() ? JNI_TRUE : JNI_FALSE;
}

/* The oldest line as a byte array: its level in the first byte, then the
 * line's bytes (any bytes; Java decodes them). Null when none came within
 * timeout_millis. A line that cannot be made into an array goes back to the
 * head of the queue, with Java's OutOfMemoryError pending. */
TESSEL_EXPORT jbyteArray JNICALL Java_media_content_unknown_NativeLog_nativeTakeLine(JNIEnv *env, jclass,
                                                                                    jint timeout_millis)
{
    tessel_log_line *line = tessel_log_queue_take(timeout_millis);
    if (line == nullptr)
        return nullptr;
    const size_t length = line->length < (size_t)INT_MAX - 1 ? line->length : (size_t)INT_MAX - 1;
    jbyteArray record = env->NewByteArray((jsize)(length + 1));
    if (record == nullptr) {
        tessel_log_queue_give_back(line);
        return nullptr;
    }
    const jbyte level = (jbyte)line->level;
    env->SetByteArrayRegion(record, 0, 1, &level);
    env->SetByteArrayRegion(record, 1, (jsize)length, reinterpret_cast<const jbyte *>(line->text));
    tessel_log_line_free(line);
    return record;
}

TESSEL_EXPORT jint JNICALL Java_media_content_unknown_NativeLog_nativePending(JNIEnv *, jclass)
{
    const size_t pending = tessel_log_queue_pending();
    return pending > (size_t)INT_MAX ? INT_MAX : (jint)pending;
}

}
