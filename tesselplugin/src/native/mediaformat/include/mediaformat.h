/* Native mirror of Java's com.vexa.media.format.MediaFormat. */
#ifndef TESSEL_MEDIAFORMAT_H
#define TESSEL_MEDIAFORMAT_H

#include <jni.h>
#include <stdint.h>

#include "tessel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Allocated with calloc, freed with free; -1 means not known yet. */
typedef struct _MediaFormat {
    int32_t audio_pid;
    int32_t video_pid;
    int32_t pcr_pid;
    int32_t aspect_ratio;
    int32_t width;
    int32_t height;
    int64_t bitrate;
    int32_t video_codec;
    int32_t audio_codec;
    int32_t updated;      /* 1 once a value changed since creation or reset */
    int32_t isLive;
    int32_t isScrambled;
} MediaFormat;

TESSEL_EXPORT void MediaFormatInitIDs(JNIEnv *env);
TESSEL_EXPORT void MediaFormatCreate(MediaFormat **format);
TESSEL_EXPORT void MediaFormatSet(JNIEnv *env, MediaFormat *format, jobject jformat);
TESSEL_EXPORT void MediaFormatReset(MediaFormat *format);
TESSEL_EXPORT void MediaFormatRelease(MediaFormat **format);

#ifdef __cplusplus
}
#endif

#endif
