/* Natives of media.content.unknown.GSTVideoComponentAWT: the picture size
 * and the output bounds (shared bodies in video_component.h). */
#include <jni.h>

#include "media_content_unknown_GSTVideoComponentAWT.h"
#include "tessel_export.h"
#include "video_component.h"

extern "C" {

TESSEL_EXPORT jint JNICALL Java_media_content_unknown_GSTVideoComponentAWT_nativeSetVideoBounds(
    JNIEnv *, jobject, jint handle, jint x, jint y, jint w, jint h)
{
    return video_component_set_bounds(handle, x, y, w, h);
}

TESSEL_EXPORT jint JNICALL Java_media_content_unknown_GSTVideoComponentAWT_nativeGetOriginalVideoSize(
    JNIEnv *, jobject, jint handle)
{
    // The native's answer is the int that video_component_original_size returns, passed on as is.
    return video_component_original_size(handle);
}

TESSEL_EXPORT jint JNICALL Java_media_content_unknown_GSTVideoComponentAWT_nativeGetVideoSize(JNIEnv *, jobject,
                                                                                            jint handle)
{
    // The same holds here: the result comes unchanged from video_component_size.
    return video_component_size(handle);
}

} // extern "C"
