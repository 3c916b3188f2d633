/* Native mirror of Java's com.vexa.media.format.MediaFormat.
 *
 * Threads: Java threads only. The field IDs are looked up once per process
 * (guarded by a mutex so that two first calls cannot race) and read without
 * a lock afterwards; a record is written by one thread at a time (the
 * player's nativeSetMediaFormat calls). */
#include "mediaformat.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "tessel_log.h"

namespace {

constexpr const char *kMediaFormatClass = "com/vexa/media/format/MediaFormat";

enum FieldIndex {
    F_AUDIO_PID, F_VIDEO_PID, F_PCR_PID, F_ASPECT_RATIO, F_WIDTH, F_HEIGHT,
    F_BITRATE, F_VIDEO_CODEC, F_AUDIO_CODEC, F_IS_LIVE, F_IS_SCRAMBLED, F_COUNT
};

struct FieldSpec {
    const char *name;
    const char *signature;
};

/* Lookup order and JNI types of the Java fields. */
constexpr FieldSpec kFields[F_COUNT] = {
    {"audio_pid", "I"}, {"video_pid", "I"}, {"pcr_pid", "I"}, {"aspect_ratio", "I"},
    {"width", "I"}, {"height", "I"}, {"bitrate", "J"}, {"video_codec", "I"},
    {"audio_codec", "I"}, {"isLive", "I"}, {"isScrambled", "I"},
};

/* Written once under init_mutex before initialized is set; read-only after. */
jfieldID mediaFormatCachedIDs[F_COUNT];
std::atomic<int> initialized{0};
std::mutex init_mutex;

void set_defaults(MediaFormat *format)
{
    format->audio_pid = -1;
    format->video_pid = -1;
    format->pcr_pid = -1;
    format->aspect_ratio = -1;
    format->width = -1;
    format->height = -1;
    format->bitrate = -1;
    format->video_codec = -1;
    format->audio_codec = -1;
    format->updated = 0;
    format->isLive = -1;
    format->isScrambled = -1;
}

/* Stores value when it is known (not negative) and new; says so in the log. */
template <typename T>
void update_field(MediaFormat *format, T *field, T value, const char *message)
{
    if (value >= 0 && value != *field) {
        TLOG(MSG_DEBUG2, "%s\n", message);
        *field = value;
        format->updated = 1;
    }
}

} // namespace

extern "C" {

/* Looks the eleven field IDs up on the first call that finds them all; later
 * calls do nothing. A missing class or field leaves the cache unset (and the
 * pending Java exception cleared), so MediaFormatSet then copies nothing. */
TESSEL_EXPORT void MediaFormatInitIDs(JNIEnv *env)
{
    if (initialized.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> guard(init_mutex);
    if (initialized.load(std::memory_order_relaxed))
        return;
    jclass cls = env->FindClass(kMediaFormatClass);
    if (cls == nullptr) {
        env->ExceptionClear();
        return;
    }
    jfieldID ids[F_COUNT];
    bool all_found = true;
    for (int i = 0; i < F_COUNT; ++i) {
        ids[i] = env->GetFieldID(cls, kFields[i].name, kFields[i].signature);
        if (ids[i] == nullptr) {
            env->ExceptionClear();
            all_found = false;
            break;
        }
    }
    env->DeleteLocalRef(cls);
    if (!all_found)
        return;
    for (int i = 0; i < F_COUNT; ++i)
        mediaFormatCachedIDs[i] = ids[i];
    initialized.store(1, std::memory_order_release);
}

TESSEL_EXPORT void MediaFormatCreate(MediaFormat **format)
{
    TLOG(MSG_TRACE1, "MediaFormatCreate: Called\n");
    auto *record = static_cast<MediaFormat *>(std::calloc(1, sizeof(MediaFormat)));
    if (record == nullptr) {
        TLOG(MSG_WARNING, "MediaFormatCreate WARNING: Failed to create media format\n");
        return;
    }
    TLOG(MSG_DEBUG2, "MediaFormatCreate: Media Format created\n");
    set_defaults(record);
    *format = record;
}

/* Copies the known (non-negative) values of jformat that differ from the
 * record. A NULL record, a NULL object or an unset ID cache copies nothing. */
TESSEL_EXPORT void MediaFormatSet(JNIEnv *env, MediaFormat *format, jobject jformat)
{
    if (format == nullptr)
        return;
    if (jformat != nullptr && initialized.load(std::memory_order_acquire)) {
        const jfieldID *ids = mediaFormatCachedIDs;
        const jint audio_pid = env->GetIntField(jformat, ids[F_AUDIO_PID]);
        const jint video_pid = env->GetIntField(jformat, ids[F_VIDEO_PID]);
        const jint pcr_pid = env->GetIntField(jformat, ids[F_PCR_PID]);
        const jint aspect_ratio = env->GetIntField(jformat, ids[F_ASPECT_RATIO]);
        const jint width = env->GetIntField(jformat, ids[F_WIDTH]);
        const jint height = env->GetIntField(jformat, ids[F_HEIGHT]);
        const jlong bitrate = env->GetLongField(jformat, ids[F_BITRATE]);
        const jint video_codec = env->GetIntField(jformat, ids[F_VIDEO_CODEC]);
        const jint audio_codec = env->GetIntField(jformat, ids[F_AUDIO_CODEC]);
        const jint is_live = env->GetIntField(jformat, ids[F_IS_LIVE]);
        const jint is_scrambled = env->GetIntField(jformat, ids[F_IS_SCRAMBLED]);

        update_field<int32_t>(format, &format->audio_pid, audio_pid,
                              "MediaFormatSet: Audio PID has changed, updating media format");
        update_field<int32_t>(format, &format->video_pid, video_pid,
                              "MediaFormatSet: Video PID has changed, updating media format");
        update_field<int32_t>(format, &format->pcr_pid, pcr_pid,
                              "MediaFormatSet: PCR PID has changed, updating media format");
        update_field<int32_t>(format, &format->aspect_ratio, aspect_ratio,
                              "MediaFormatSet: Aspect Ratio has changed, updating media format");
        update_field<int32_t>(format, &format->width, width,
                              "MediaFormatSet: Width has changed, updating media format");
        update_field<int32_t>(format, &format->height, height,
                              "MediaFormatSet: Height has changed, updating media format");
        update_field<int64_t>(format, &format->bitrate, bitrate,
                              "MediaFormatSet: Bitrate has changed, updating media format");
        update_field<int32_t>(format, &format->video_codec, video_codec,
                              "MediaFormatSet: Video Codec has changed, updating media format");
        update_field<int32_t>(format, &format->audio_codec, audio_codec,
                              "MediaFormatSet: Audio Codec has changed, updating media format");
        update_field<int32_t>(format, &format->isLive, is_live,
                              "MediaFormatSet: First Flags have changed, updating media format");
        update_field<int32_t>(format, &format->isScrambled, is_scrambled,
                              "MediaFormatSet: isScrambled has changed, updating media format");
    }
    TLOG(MSG_DEBUG1, "MediaFormatSet: Media format updated \n");
}

TESSEL_EXPORT void MediaFormatReset(MediaFormat *format)
{
    TLOG(MSG_TRACE1, "MediaFormatReset: Called\n");
    if (format == nullptr)
        return;
    set_defaults(format);
    TLOG(MSG_TRACE1, "MediaFormatReset : Media Format reset\n");
}

TESSEL_EXPORT void MediaFormatRelease(MediaFormat **format)
{
    TLOG(MSG_TRACE1, "MediaFormatRelease: Called\n");
    if (format == nullptr || *format == nullptr)
        return;
    TLOG(MSG_DEBUG2, "MediaFormatRelease : Media Format released\n");
    std::free(*format);
    *format = nullptr;
}

} // extern "C"
