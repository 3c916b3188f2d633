/* The two frame natives of Handler whose Java names hold an underscore.
 * The JVM's automatic binding would look them up as "..._1RGB" and
 * "..._1sRGB" (the names in the generated header); the library exports them
 * under the plain names and binds them with RegisterNatives in nativeInit.
 * The checks below keep their types equal to the generated declarations. */
#ifndef TESSEL_HANDLER_UNDERSCORE_NATIVES_H
#define TESSEL_HANDLER_UNDERSCORE_NATIVES_H

#include <jni.h>

#include <type_traits>

#include "media_content_unknown_Handler.h"
#include "tessel_export.h"

extern "C" {

TESSEL_EXPORT jbyteArray JNICALL Java_media_content_unknown_Handler_nativeGetFrame_RGB(JNIEnv *, jclass, jint);
TESSEL_EXPORT jintArray JNICALL Java_media_content_unknown_Handler_nativeGetFrame_sRGB(JNIEnv *, jclass, jint);

}

static_assert(std::is_same<decltype(&Java_media_content_unknown_Handler_nativeGetFrame_RGB),
                           decltype(&Java_media_content_unknown_Handler_nativeGetFrame_1RGB)>::value,
              "nativeGetFrame_RGB differs from its Java declaration");
static_assert(std::is_same<decltype(&Java_media_content_unknown_Handler_nativeGetFrame_sRGB),
                           decltype(&Java_media_content_unknown_Handler_nativeGetFrame_1sRGB)>::value,
              "nativeGetFrame_sRGB differs from its Java declaration");

#endif
