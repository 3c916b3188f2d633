/* Hands the converter's current INT_SRGB frame to the host's AWT
 * framebuffer agent: one framebuffer per converter, sized to the video,
 * written only while the previous frame has been painted. The display unit
 * owns the converter record's framebuffer fields; the converter itself only
 * converts. */
#include <string.h>

#include "awt_agent_framebuffer.h"
#include "framebuffer_upload.h"
#include "tessel_log.h"

/* Whether the converter's framebuffer exists and has the converter's size. */
/* Contract check: a failed check is a programming error of the caller and
 * aborts through GLib, naming the unit, the line, the signature and the
 * expression as written. */
#define DISPLAY_CONTRACT(signature, expr)                                                     \
    do {                                                                                      \
        if (G_LIKELY(expr)) {                                                                 \
        } else {                                                                              \
            g_assertion_message_expr(G_LOG_DOMAIN, "src/native/display", __LINE__, signature, \
                                     #expr);                                                  \
        }                                                                                     \
    } while (0)

static bool framebuffer_fits(const Converter *converter)
{
    return converter->framebuffer != NULL && converter->framebuffer_width > 0 &&
           converter->framebuffer_width == converter->width && converter->framebuffer_height > 0 &&
           converter->framebuffer_height == converter->height;
}

/* Replaces the framebuffer by one of the converter's size; returns 0 when
 * the agent cannot allocate it (the size stays recorded, so the next upload
 * tries again). */
static int reallocate_framebuffer(JNIEnv *env, Converter *converter)
{
    TLOG(MSG_TRACE1, "tessel dulo plugin: AWT_upload_pixels_to_framebuffer: allocating awt framebuffer...\n");
    if (converter->framebuffer != NULL) {
        awtAgentFramebuffer_freeFrameBuffer(env, converter->framebuffer);
        converter->framebuffer = NULL;
        converter->framebuffer_width = 0;
        converter->framebuffer_height = 0;
    }
    converter->framebuffer_width = converter->width;
    converter->framebuffer_height = converter->height;
    converter->framebuffer =
        awtAgentFramebuffer_allocFrameBuffer(env, converter->width, converter->height);
    if (converter->framebuffer == NULL) {
        TLOG(MSG_ERROR, "tessel dulo plugin: AWT_upload_pixels_to_framebuffer: failed to allocate awt framebuffer\n");
        return 0;
    }
    return 1;
}

/* The agent declined the bulk upload: copy the rows ourselves under the
 * agent's lock, respecting both row strides. Returns 1 when written. */
static int copy_rows_under_lock(JNIEnv *env, Converter *converter)
{
    TLOG(MSG_TRACE1, "tessel dulo plugin: AWT_upload_pixels_to_framebuffer: locking %dx%d framebuffer %p\n",
         converter->framebuffer_width, converter->framebuffer_height, converter->framebuffer);
    gint fb_stride = 0;
    guint8 *fb = (guint8 *)awtAgentFramebuffer_frameBufferLock(env, converter->framebuffer, &fb_stride);
    if (fb == NULL)
        return 0;

    TLOG(MSG_TRACE1, "tessel dulo plugin: AWT_upload_pixels_to_framebuffer: writing pixels...\n");
    size_t row_bytes = (size_t)converter->width * 4;
    for (gint r = 0; r < converter->height; r++) {
        const guint8 *src = converter->pixels + (ptrdiff_t)r * converter->pixels_stride;
        guint8 *dst = fb + (ptrdiff_t)r * fb_stride;
        TLOG(MSG_TRACE1, " === UPLOAD LINE [% 3d]: src:%p (stride 0x%x)  dst:%p (stride 0x%x)\n", r,
             (const void *)src, (unsigned)converter->pixels_stride, (void *)dst, (unsigned)fb_stride);
        memcpy(dst, src, row_bytes);
    }

    TLOG(MSG_TRACE1, "tessel dulo plugin: AWT_upload_pixels_to_framebuffer: unlocking framebuffer\n");
    awtAgentFramebuffer_frameBufferUnlock(env, converter->framebuffer);
    return 1;
}

extern "C" {

/* Main-loop thread only (it alone touches the framebuffer fields). env is
 * passed first to every agent call. Returns NULL always. */
TESSEL_EXPORT void *AWT_upload_pixels_to_framebuffer(JNIEnv *env, Converter *converter)
{
    TLOG(MSG_TRACE1, "tessel dulo plugin: AWT_upload_pixels_to_framebuffer: %dx%d\n",
         converter->width, converter->height);
    DISPLAY_CONTRACT("void* AWT_upload_pixels_to_framebuffer(JNIEnv*, Converter*)",
                       converter->opf == INT_SRGB);

    if (converter->new_frame_ready) {
        TLOG(MSG_TRACE1, "tessel dulo plugin: AWT_upload_pixels_to_framebuffer: Finished, no new frame ready (nothing to do)\n");
        return NULL;
    }
    /* After a failed resize there is no store to read. */
    if (converter->pixels == NULL) {
        TLOG(MSG_WARNING, "tessel dulo plugin: AWT_upload_pixels_to_framebuffer: WARNING: no pixels to upload, skipped\n");
        return NULL;
    }
    if (!framebuffer_fits(converter) && !reallocate_framebuffer(env, converter))
        return NULL;

    TLOG(MSG_TRACE1, "tessel dulo plugin: AWT_upload_pixels_to_framebuffer: writing %dx%d framebuffer %p through awtAgentFramebuffer_updatePixels\n",
         converter->framebuffer_width, converter->framebuffer_height, converter->framebuffer);
    if (awtAgentFramebuffer_uploadPixels(env, converter->framebuffer, converter->pixels,
                                         converter->numpixels, 0,
                                         converter->pixels_stride / 4) == 0) {
        converter->new_frame_ready = 1;
    } else if (copy_rows_under_lock(env, converter)) {
        converter->new_frame_ready = 1;
    }

    TLOG(MSG_TRACE1, "tessel dulo plugin: AWT_upload_pixels_to_framebuffer: Finished\n");
    return NULL;
}

}
