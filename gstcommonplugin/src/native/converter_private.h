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

/* Layout of one YV12 or I420 frame: rows of each plane start on a multiple
 * of four bytes. Computed in 64 bits so that absurd dimensions cannot
 * overflow; callers check the results against the int range they need. */
struct PlaneGeometry {
    int64_t luma_stride;   /* width rounded up to a multiple of 4 */
    int64_t chroma_stride; /* width / 2 rounded up to a multiple of 4 */
    int64_t luma_size;     /* height * luma_stride */
    int64_t chroma_size;   /* (height / 2) * chroma_stride */
};

static inline PlaneGeometry plane_geometry(int width, int height)
{
    PlaneGeometry g;
    g.luma_stride = ((int64_t)width + 3) & ~(int64_t)3;
    g.chroma_stride = ((int64_t)(width / 2) + 3) & ~(int64_t)3;
    g.luma_size = (int64_t)height * g.luma_stride;
    g.chroma_size = (int64_t)(height / 2) * g.chroma_stride;
    return g;
}

#endif
