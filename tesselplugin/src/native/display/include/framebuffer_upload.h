/* The upload of a converter's frame into the host's AWT framebuffer agent, whose
 * functions take the calling thread's JNIEnv (platform layer). */
#ifndef TESSEL_FRAMEBUFFER_UPLOAD_H
#define TESSEL_FRAMEBUFFER_UPLOAD_H

#include <jni.h>

#include "converter.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the converter's INT_SRGB pixels into its AWT framebuffer (main-loop
 * thread only); always returns NULL. */
TESSEL_EXPORT void *AWT_upload_pixels_to_framebuffer(JNIEnv *env, Converter *converter);

#ifdef __cplusplus
}
#endif

#endif
