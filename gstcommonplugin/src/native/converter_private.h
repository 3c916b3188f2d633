/* Private helpers of the converter unit: the contract check and the plane
 * geometry of a YUV 4:2:0 frame. Not part of the library's interface. */
#ifndef TESSEL_CONVERTER_PRIVATE_H
#define TESSEL_CONVERTER_PRIVATE_H

#include <glib.h>
#include <stdint.h>

#include "converter.h"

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

/* Layout of one 4:2:0 frame (I420, YV12, NV12, NV21), as GStreamer lays
 * out an unpadded one: rows of each plane start on a multiple of four
 * bytes, the chroma has ceil(width / 2) x ceil(height / 2) samples and the
 * luma plane takes the room of an even number of rows. The planar codes
 * have two chroma planes of ceil(width / 2) bytes a row (rounded up to 4);
 * the semi-planar ones one plane of U, V pairs with the luma plane's
 * stride. Computed in 64 bits so that absurd dimensions cannot overflow;
 * callers check the results against the int range they need. */
struct PlaneGeometry {
    int64_t luma_stride;   /* width rounded up to a multiple of 4 */
    int64_t chroma_stride; /* bytes from one chroma row to the next */
    int64_t u_offset;      /* first U sample */
    int64_t v_offset;      /* first V sample */
    int64_t size;          /* bytes of the whole frame */
};

static inline bool is_yuv_420_code(int code)
{
    return code == YV12 || code == I420 || code == NV12 || code == NV21;
}

static inline bool is_semi_planar_code(int code)
{
    return code == NV12 || code == NV21;
}

/* For a code of is_yuv_420_code. */
static inline PlaneGeometry plane_geometry(int code, int width, int height)
{
    int64_t luma_rows = (int64_t)height + (height % 2 != 0);
    int64_t chroma_width = ((int64_t)width + (width % 2 != 0)) / 2;
    int64_t luma_size;
    PlaneGeometry g;
    g.luma_stride = ((int64_t)width + 3) & ~(int64_t)3;
    luma_size = luma_rows * g.luma_stride;
    if (is_semi_planar_code(code)) {
        g.chroma_stride = g.luma_stride;
        g.u_offset = luma_size + (code == NV21);
        g.v_offset = luma_size + (code == NV12);
        g.size = luma_size + (luma_rows / 2) * g.chroma_stride;
    } else {
        int64_t chroma_size;
        g.chroma_stride = (chroma_width + 3) & ~(int64_t)3;
        chroma_size = (luma_rows / 2) * g.chroma_stride;
        g.u_offset = code == YV12 ? luma_size + chroma_size : luma_size;
        g.v_offset = code == YV12 ? luma_size : luma_size + chroma_size;
        g.size = luma_size + 2 * chroma_size;
    }
    return g;
}

#endif
