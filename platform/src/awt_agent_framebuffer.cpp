/* Default AWT framebuffer agent: framebuffers of 32-bit INT_SRGB pixels kept
 * in memory, each with a row stride of its own (width * 4 plus a padding), so
 * that callers must respect the stride the lock reports.
 *
 * A host that has a real agent defines the awtAgentFramebuffer_* names in its
 * executable; the dynamic linker then resolves them there before it looks
 * into this library. Painting is the host's business: here it only counts. */
#include "awt_agent_framebuffer.h"
#include "awt_agent_framebuffer_control.h"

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
    bool locked;         /* between a successful lock and its unlock */
    std::mutex mutex;    /* guards locked and the pixels against concurrent uploads */
    unsigned char *rows; /* height * stride bytes */
};

std::atomic<int> upload_accepts{1};
std::atomic<int> row_padding{64};
std::atomic<int> fail_allocation{0};
std::atomic<int> live_count{0};
std::atomic<int> paint_count{0};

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
    fb->rows = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(height), static_cast<size_t>(stride)));
    if (!fb->rows) {
        delete fb;
        return nullptr;
    }
    fb->width = width;
    fb->height = height;
    fb->stride = static_cast<int>(stride);
    fb->locked = false;
    live_count.fetch_add(1);
    return fb;
}

PLATFORM_EXPORT void awtAgentFramebuffer_freeFrameBuffer(JNIEnv * /*env*/, void *framebuffer)
{
    auto *fb = static_cast<Framebuffer *>(framebuffer);
    if (!fb)
        return;
    std::free(fb->rows);
    delete fb;
    live_count.fetch_sub(1);
}

/* Takes the frame when uploads are accepted and the frame has the
 * framebuffer's size: rows of row_words words, one after another. */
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
    const auto *src = static_cast<const unsigned char *>(pixels);
    for (int r = 0; r < fb->height; r++)
        std::memcpy(fb->rows + static_cast<size_t>(r) * fb->stride,
                    src + static_cast<size_t>(r) * row_words * 4, static_cast<size_t>(fb->width) * 4);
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
    *stride = fb->stride;
    return fb->rows;
}

PLATFORM_EXPORT void awtAgentFramebuffer_frameBufferUnlock(JNIEnv * /*env*/, void *framebuffer)
{
    auto *fb = static_cast<Framebuffer *>(framebuffer);
    if (!fb)
        return;
    std::lock_guard<std::mutex> guard(fb->mutex);
    fb->locked = false;
}

/* Paints by handing the framebuffer's pixels to the Java component class:
 * GSTVideoComponentAWT.paintFramebuffer(int[] argb, fbWidth, fbHeight,
 * p1..p8), where p1 names the receiving component, p2 packs the source
 * origin (x << 16 | y), p3 x p4 is the source size, (p5, p6) the destination
 * origin and p7 x p8 the destination size. The pixels are copied into a new
 * int[] under the framebuffer's mutex, which is released before Java runs.
 * Called on the Java thread inside nativePaintFrame. Returns 0 when Java
 * was given the pixels, 1 otherwise; a Java exception is left pending for
 * the caller of nativePaintFrame. */
PLATFORM_EXPORT int awtAgentFramebuffer_paintFrameBuffer(JNIEnv *env, void *framebuffer, int /*width*/,
                                                         int /*height*/, int p1, int p2, int p3, int p4,
                                                         int p5, int p6, int p7, int p8)
{
    paint_count.fetch_add(1);
    auto *fb = static_cast<Framebuffer *>(framebuffer);
    if (!env || !fb)
        return 1;
    jclass component = env->FindClass("media/content/unknown/GSTVideoComponentAWT");
    if (!component) {
        env->ExceptionClear();
        return 1;
    }
    int result = 1;
    jmethodID paint = env->GetStaticMethodID(component, "paintFramebuffer", "([IIIIIIIIIII)V");
    jintArray argb = paint ? env->NewIntArray(fb->width * fb->height) : nullptr;
    if (argb) {
        {
            std::lock_guard<std::mutex> guard(fb->mutex);
            for (int r = 0; r < fb->height; r++)
                env->SetIntArrayRegion(argb, r * fb->width, fb->width,
                                       reinterpret_cast<const jint *>(fb->rows + static_cast<size_t>(r) * fb->stride));
        }
        env->CallStaticVoidMethod(component, paint, argb, fb->width, fb->height, p1, p2, p3, p4, p5, p6, p7, p8);
        result = env->ExceptionCheck() ? 1 : 0;
        env->DeleteLocalRef(argb);
    } else {
        env->ExceptionClear();
    }
    env->DeleteLocalRef(component);
    return result;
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
