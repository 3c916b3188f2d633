/* Private helpers of the converter unit: the contract check and the plane
 * geometry of a planar YUV 4:2:0 frame. Not part of the library's interface. */
#ifndef TESSEL_CONVERTER_PRIVATE_H
#define TESSEL_CONVERTER_PRIVATE_H

#include <glib.h>
#include <stdint.h>

/* Contract check of the converter unit: a failed check is a programming
 * error of the caller and aborts through GLib, naming the unit, the line,
 * the operation's signature and the expression as written. */
#define CONVERTER_CONTRACT(signature, expr)                                      \
    do {                                                                         \
        if (G_LIKELY(expr)) {                                                    \
        } else {                                                                 \
            g_assertion_message_expr(G_LOG_DOMAIN, "src/native/converter",       \
                                     __LINE__, signature, #expr);                \
        }                                                                        \
    } while (0)

/* Layout of one YV12 or I420 frame, as GStreamer lays out an unpadded one:
 * rows of each plane start on a multiple of four bytes, the chroma planes
 * have ceil(width / 2) x ceil(height / 2) samples and the luma plane takes
 * the room of an even number of rows. For even sizes that is width / 2
 * chroma samples a row and height / 2 rows. Computed in 64 bits so that
 * absurd dimensions cannot overflow; callers check the results against the
 * int range they need. */
struct PlaneGeometry {
    int64_t luma_stride;   /* width rounded up to a multiple of 4 */
    int64_t chroma_stride; /* ceil(width / 2) rounded up to a multiple of 4 */
    int64_t luma_size;     /* height rounded up to even, times luma_stride */
    int64_t chroma_size;   /* ceil(height / 2) * chroma_stride */
};

static inline PlaneGeometry plane_geometry(int width, int height)
{
    int64_t luma_rows = (int64_t)height + (height % 2 != 0);
    int64_t chroma_width = ((int64_t)width + (width % 2 != 0)) / 2;
    PlaneGeometry g;
    g.luma_stride = ((int64_t)width + 3) & ~(int64_t)3;
    g.chroma_stride = (chroma_width + 3) & ~(int64_t)3;
    g.luma_size = luma_rows * g.luma_stride;
    g.chroma_size = (luma_rows / 2) * g.chroma_stride;
    return g;
}

#endif
