/* Default AWT framebuffer agent: framebuffers of 32-bit INT_SRGB pixels, each
 * with a row stride of its own (width * 4 plus a padding), so that callers
 * must respect the stride the lock reports.
 *
 * An upload does not copy: the agent takes the caller's pixels by address
 * and copies them at paint time into the Java component's image. The
 * caller keeps those pixels alive and at the same address while this
 * framebuffer is the one it uploads into (the library's display unit
 * retires the framebuffer whenever the pixel store is replaced, and frees
 * it only once no paint runs). A paint does not hold the lock the library
 * converts under, so a paint that falls behind may copy a frame while the
 * next one is written into the same pixels: a copy that is always whole
 * needs the library's own paint path (the video components convert
 * straight into their image) or uploads copied under frameBufferLock. A
 * frame written under frameBufferLock lives in the framebuffer's own rows.
 *
 * A host that has a real agent defines the awtAgentFramebuffer_* names in its
 * executable; the dynamic linker then resolves them there before it looks
 * into this library. */
#include "awt_agent_framebuffer.h"
#include "awt_agent_framebuffer_control.h"
#include "large_blocks.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#define PLATFORM_EXPORT __attribute__((visibility("default")))

namespace {

struct Framebuffer {
    int width;
    int height;
    int stride;          /* bytes from one row to the next */
    std::mutex mutex;    /* guards everything below */
    bool locked;         /* between a successful lock and its unlock */
    unsigned char *rows; /* height * stride bytes */
    /* The frame of the last upload, by address, or NULL when the frame is
     * in rows; source_stride is its row stride in bytes. */
    const unsigned char *source;
    size_t source_stride;
    unsigned generation; /* frames put in so far (uploads and unlocks) */
};

std::atomic<int> upload_accepts{1};
std::atomic<int> row_padding{64};
std::atomic<int> fail_allocation{0};
std::atomic<int> live_count{0};
std::atomic<int> paint_count{0};

/* Row r of the framebuffer's current frame. Caller holds fb->mutex. */
const unsigned char *frame_row(const Framebuffer *fb, int r)
{
    if (fb->source)
        return fb->source + static_cast<size_t>(r) * fb->source_stride;
    return fb->rows + static_cast<size_t>(r) * fb->stride;
}

/* The Java side of painting: the static methods of PaintTarget, looked up
 * once per process and kept as a global class reference. */
struct PaintTargetApi {
    jclass cls;       /* global reference */
    jmethodID begin;  /* int[] paintBegin(int id, int width, int height) */
    jmethodID end;    /* void paintEnd(int id, int width, int height, int generation,
                         int dstX, int dstY, int dstWidth, int dstHeight) */
};

std::mutex api_mutex; /* guards api while it is looked up */
std::atomic<const PaintTargetApi *> api{nullptr};

/* The looked-up methods, or NULL (with no exception left pending) when the
 * class is not there. Java thread. */
const PaintTargetApi *paint_target_api(JNIEnv *env)
{
    const PaintTargetApi *known = api.load(std::memory_order_acquire);
    if (known)
        return known;
    std::lock_guard<std::mutex> guard(api_mutex);
    if ((known = api.load(std::memory_order_acquire)))
        return known;
    jclass local = env->FindClass("media/content/unknown/PaintTarget");
    if (!local) {
        env->ExceptionClear();
        return nullptr;
    }
    jmethodID begin = env->GetStaticMethodID(local, "paintBegin", "(III)[I");
    jmethodID end = begin ? env->GetStaticMethodID(local, "paintEnd", "(IIIIIIII)V") : nullptr;
    jclass global = end ? static_cast<jclass>(env->NewGlobalRef(local)) : nullptr;
    env->DeleteLocalRef(local);
    if (!global) {
        env->ExceptionClear();
        return nullptr;
    }
    auto *made = new (std::nothrow) PaintTargetApi{global, begin, end};
    if (!made) {
        env->DeleteGlobalRef(global);
        return nullptr;
    }
    api.store(made, std::memory_order_release);
    return made;
}

/* Copies the w x h rectangle at (x, y) of the framebuffer's frame into dst
 * (w words a row). Holds the array's monitor, which the Java component
 * holds while it draws the array, so that no half-written picture is
 * drawn. Returns the framebuffer's generation, or -1 when nothing was
 * copied (an exception may be pending then). */
long long copy_into(JNIEnv *env, Framebuffer *fb, jintArray dst, int x, int y, int w, int h)
{
    if (env->GetArrayLength(dst) < static_cast<jsize>(w) * h)
        return -1;
    if (env->MonitorEnter(dst) != JNI_OK)
        return -1;
    long long generation = -1;
    {
        std::lock_guard<std::mutex> guard(fb->mutex);
        auto *out = static_cast<jint *>(env->GetPrimitiveArrayCritical(dst, nullptr));
        if (out) {
            const size_t row_bytes = static_cast<size_t>(w) * 4;
            for (int r = 0; r < h; r++)
                std::memcpy(out + static_cast<size_t>(r) * w, frame_row(fb, y + r) + static_cast<size_t>(x) * 4,
                            row_bytes);
            env->ReleasePrimitiveArrayCritical(dst, out, 0);
            generation = fb->generation;
        }
    }
    env->MonitorExit(dst);
    return generation;
}

} // namespace

extern "C" {

PLATFORM_EXPORT void *awtAgentFramebuffer_allocFrameBuffer(JNIEnv * /*env*/, int width, int height)
{
    if (fail_allocation.load() || width <= 0 || height <= 0)
        return nullptr;
    /* Refuse sizes whose byte count would not fit an int stride or size_t. */
    const long long stride = static_cast<long long>(width) * 4 + row_padding.load();
    if (stride > 0x7fffffffLL || stride * height > 0x7fffffffLL)
        return nullptr;
    auto *fb = new (std::nothrow) Framebuffer();
    if (!fb)
        return nullptr;
    fb->rows = static_cast<unsigned char *>(large_block_alloc(static_cast<size_t>(height) * static_cast<size_t>(stride), true));
    if (!fb->rows) {
        delete fb;
        return nullptr;
    }
    fb->width = width;
    fb->height = height;
    fb->stride = static_cast<int>(stride);
    fb->locked = false;
    fb->source = nullptr;
    fb->source_stride = 0;
    fb->generation = 0;
    live_count.fetch_add(1);
    return fb;
}

PLATFORM_EXPORT void awtAgentFramebuffer_freeFrameBuffer(JNIEnv * /*env*/, void *framebuffer)
{
    auto *fb = static_cast<Framebuffer *>(framebuffer);
    if (!fb)
        return;
    large_block_free(fb->rows);
    delete fb;
    live_count.fetch_sub(1);
}

/* Takes the frame when uploads are accepted and the frame has the
 * framebuffer's size: rows of row_words words, one after another. Keeps its
 * address (see the top of this file); nothing is copied here. */
PLATFORM_EXPORT int awtAgentFramebuffer_uploadPixels(JNIEnv * /*env*/, void *framebuffer, void *pixels,
                                                     int numpixels, int /*reserved*/, int row_words)
{
    auto *fb = static_cast<Framebuffer *>(framebuffer);
    if (!upload_accepts.load() || !fb || !pixels || row_words < fb->width ||
        numpixels != fb->width * fb->height)
        return 1;
    std::lock_guard<std::mutex> guard(fb->mutex);
    if (fb->locked)
        return 1;
    fb->source = static_cast<const unsigned char *>(pixels);
    fb->source_stride = static_cast<size_t>(row_words) * 4;
    fb->generation++;
    return 0;
}

PLATFORM_EXPORT void *awtAgentFramebuffer_frameBufferLock(JNIEnv * /*env*/, void *framebuffer, int *stride)
{
    auto *fb = static_cast<Framebuffer *>(framebuffer);
    if (!fb || !stride)
        return nullptr;
    std::lock_guard<std::mutex> guard(fb->mutex);
    if (fb->locked)
        return nullptr;
    fb->locked = true;
    fb->source = nullptr;
    *stride = fb->stride;
    return fb->rows;
}

PLATFORM_EXPORT void awtAgentFramebuffer_frameBufferUnlock(JNIEnv * /*env*/, void *framebuffer)
{
    auto *fb = static_cast<Framebuffer *>(framebuffer);
    if (!fb)
        return;
    std::lock_guard<std::mutex> guard(fb->mutex);
    if (fb->locked) {
        fb->locked = false;
        fb->generation++;
    }
}

/* Paints into a Java paint target (see PaintTarget.java): p1 names the
 * target, p2 packs the source origin (x << 16 | y), p3 x p4 is the source
 * size, (p5, p6) the destination origin and p7 x p8 the destination size.
 * The source rectangle, cut to the framebuffer, is copied once, row by row,
 * into the int[] the target hands out for its size (PaintTarget.paintBegin),
 * and the target is told where to draw it (PaintTarget.paintEnd). Nothing
 * is allocated per paint on either side. Called on the Java thread inside
 * nativePaintFrame. Returns 0 when the target was given the picture, 1
 * otherwise; a Java exception is left pending for the caller. */
PLATFORM_EXPORT int awtAgentFramebuffer_paintFrameBuffer(JNIEnv *env, void *framebuffer, int /*width*/,
                                                         int /*height*/, int p1, int p2, int p3, int p4,
                                                         int p5, int p6, int p7, int p8)
{
    paint_count.fetch_add(1);
    auto *fb = static_cast<Framebuffer *>(framebuffer);
    if (!env || !fb)
        return 1;
    const int x = static_cast<int>(static_cast<unsigned>(p2) >> 16), y = p2 & 0xFFFF;
    if (x >= fb->width || y >= fb->height || p3 <= 0 || p4 <= 0)
        return 1;
    const int w = p3 < fb->width - x ? p3 : fb->width - x;
    const int h = p4 < fb->height - y ? p4 : fb->height - y;
    const PaintTargetApi *java = paint_target_api(env);
    if (!java)
        return 1;
    auto dst = static_cast<jintArray>(env->CallStaticObjectMethod(java->cls, java->begin, p1, w, h));
    if (!dst || env->ExceptionCheck()) {
        if (dst)
            env->DeleteLocalRef(dst);
        return 1;
    }
    const long long generation = copy_into(env, fb, dst, x, y, w, h);
    env->DeleteLocalRef(dst);
    if (generation < 0 || env->ExceptionCheck())
        return 1;
    env->CallStaticVoidMethod(java->cls, java->end, p1, w, h, static_cast<jint>(generation), p5, p6, p7, p8);
    return env->ExceptionCheck() ? 1 : 0;
}

PLATFORM_EXPORT void awtAgentFramebufferControl_setUploadAccepts(int accepts)
{
    upload_accepts.store(accepts ? 1 : 0);
}

PLATFORM_EXPORT void awtAgentFramebufferControl_setRowPadding(int bytes)
{
    row_padding.store(bytes > 0 ? bytes : 0);
}

PLATFORM_EXPORT void awtAgentFramebufferControl_setFailAllocation(int fail)
{
    fail_allocation.store(fail ? 1 : 0);
}

PLATFORM_EXPORT int awtAgentFramebufferControl_liveCount(void)
{
    return live_count.load();
}

PLATFORM_EXPORT const uint32_t *awtAgentFramebufferControl_pixels(void *framebuffer, int *width,
                                                                  int *height, int *stride)
{
    auto *fb = static_cast<Framebuffer *>(framebuffer);
    if (!fb)
        return nullptr;
    std::lock_guard<std::mutex> guard(fb->mutex);
    /* A frame taken by address is brought into the rows for the reader. */
    if (fb->source) {
        for (int r = 0; r < fb->height; r++)
            std::memcpy(fb->rows + static_cast<size_t>(r) * fb->stride, frame_row(fb, r),
                        static_cast<size_t>(fb->width) * 4);
    }
    if (width)
        *width = fb->width;
    if (height)
        *height = fb->height;
    if (stride)
        *stride = fb->stride;
    return reinterpret_cast<const uint32_t *>(fb->rows);
}

PLATFORM_EXPORT int awtAgentFramebufferControl_paintCount(void)
{
    return paint_count.load();
}

}
