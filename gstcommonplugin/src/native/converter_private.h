/* Private helpers of the converter unit: the contract check, how
 * each input code is read and its frame geometry. Not part of the library's interface. */
#ifndef TESSEL_CONVERTER_PRIVATE_H
#define TESSEL_CONVERTER_PRIVATE_H

#include <glib.h>
#include <stdint.h>

#include "converter.h"
#include "rgb_rows.h"
#include "yuv_rows.h"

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

/* How the converter reads each input code: the kind of rows, the kernel
 * row format, how far apart the samples of a row lie and how the chroma is
 * subsampled. */
enum InputKind {
    INPUT_YUV_PAIRS, /* 4:2:0: row pairs share a chroma row (YuvRowFormat) */
    INPUT_YUV_ROWS,  /* 4:2:2, 4:4:4: each row its own chroma (YuvSingleRowFormat) */
    INPUT_RGB,       /* RGB or grey, copied (RgbRowFormat) */
};

struct InputFormat {
    int kind;           /* InputKind */
    int rows;           /* the row format of the kind */
    int luma_step;      /* bytes from a Y sample (an RGB pixel) to the next */
    int chroma_step;    /* bytes from a chroma sample to the next */
    int chroma_x_shift; /* 1: a chroma sample serves two columns */
    int chroma_y_shift; /* 1: a chroma sample serves two rows */
    int components;     /* samples read: 3, or 1 for grey */
    int sample_bytes;   /* bytes of one sample: 1, or 2 for 10-bit words */
};

/* The format of an input code, or NULL for a code the converter does not
 * convert (an output code, an unknown one). */
static inline const InputFormat *input_format(int code)
{
    static const InputFormat formats[] = {
        /* YV12 */ {INPUT_YUV_PAIRS, ROWS_PLANAR, 1, 1, 1, 1, 3, 1},
        /* I420 */ {INPUT_YUV_PAIRS, ROWS_PLANAR, 1, 1, 1, 1, 3, 1},
        /* NV12 */ {INPUT_YUV_PAIRS, ROWS_NV12, 1, 2, 1, 1, 3, 1},
        /* NV21 */ {INPUT_YUV_PAIRS, ROWS_NV21, 1, 2, 1, 1, 3, 1},
        /* Y42B */ {INPUT_YUV_ROWS, ROW_PLANAR_422, 1, 1, 1, 0, 3, 1},
        /* Y444 */ {INPUT_YUV_ROWS, ROW_PLANAR_444, 1, 1, 0, 0, 3, 1},
        /* YUY2 */ {INPUT_YUV_ROWS, ROW_PACKED_422, 2, 4, 1, 0, 3, 1},
        /* UYVY */ {INPUT_YUV_ROWS, ROW_PACKED_422, 2, 4, 1, 0, 3, 1},
        /* GRAY8 */ {INPUT_RGB, RGB_ROWS_GRAY, 1, 1, 0, 0, 1, 1},
        /* RGB32 */ {INPUT_RGB, RGB_ROWS_32, 4, 4, 0, 0, 3, 1},
        /* RGB24 */ {INPUT_RGB, RGB_ROWS_24, 3, 3, 0, 0, 3, 1},
        /* I420_10LE */ {INPUT_YUV_PAIRS, ROWS_PLANAR_10, 2, 2, 1, 1, 3, 2},
        /* P010_10LE */ {INPUT_YUV_PAIRS, ROWS_P010, 2, 4, 1, 1, 3, 2},
    };
    if (code < YV12 || code > P010_10LE)
        return NULL;
    return &formats[code - YV12];
}

static inline bool is_yuv_420_code(int code)
{
    const InputFormat *f = input_format(code);
    return f != NULL && f->kind == INPUT_YUV_PAIRS;
}

/* Layout of one frame of an input code, as GStreamer lays out an unpadded
 * one (gst_video_info_set_format): offsets of the first Y, U and V samples
 * (R, G and B for RGB codes; all three the grey plane for GRAY8), their row
 * strides and the frame's size.
 *  - 4:2:0 (I420, YV12, NV12, NV21): rows start on a multiple of four
 *    bytes, the chroma has ceil(width / 2) x ceil(height / 2) samples and
 *    the luma plane takes the room of an even number of rows; the planar
 *    codes have two chroma planes of ceil(width / 2) bytes a row (rounded up
 *    to 4), the semi-planar ones one plane of pairs with the luma stride.
 *  - Y42B: chroma planes of height rows, (width rounded up to 8) / 2 bytes
 *    apart; Y444: three planes with the luma stride.
 *  - YUY2, UYVY: one plane of Y, U, Y, V (U, Y, V, Y) groups, rows of
 *    2 * width rounded up to 4 bytes.
 *  - GRAY8: one plane, rows of width rounded up to 4 bytes.
 *  - I420_10LE, P010_10LE: as I420 and NV12 with two bytes a sample
 *    (P010's V two bytes after its U).
 *  - RGB32: B, G, R, x pixels (the words of INT_SRGB), rows of 4 * width;
 *    RGB24: R, G, B pixels, rows of 3 * width rounded up to 4.
 * Computed in 64 bits so that absurd dimensions cannot overflow; callers
 * check the results against the int range they need. */
struct PlaneGeometry {
    int64_t offset[3]; /* first Y, U, V (R, G, B) sample */
    int64_t stride[3]; /* bytes from one row of each to the next */
    int64_t size;      /* bytes of the whole frame */
};

static inline int64_t round_up_4(int64_t n)
{
    return (n + 3) & ~(int64_t)3;
}

/* Products and sums of plane_geometry saturate at INT64_MAX: a width of
 * 2^31 - 1 pixels of 4 bytes times as many rows does not fit in 64 bits,
 * and a wrapped size could pass a caller's range check. */
static inline int64_t geometry_mul(int64_t a, int64_t b)
{
    int64_t r;
    return __builtin_mul_overflow(a, b, &r) ? INT64_MAX : r;
}

static inline int64_t geometry_add(int64_t a, int64_t b)
{
    int64_t r;
    return __builtin_add_overflow(a, b, &r) ? INT64_MAX : r;
}

/* For a code input_format knows. */
static inline PlaneGeometry plane_geometry(int code, int width, int height)
{
    const int64_t w = width, h = height;
    const int64_t luma_rows = h + (h % 2 != 0);
    PlaneGeometry g;
    g.offset[0] = 0;
    g.stride[0] = round_up_4(w);
    switch (code) {
    case NV12:
    case NV21: {
        const int64_t luma = geometry_mul(luma_rows, g.stride[0]);
        g.stride[1] = g.stride[2] = g.stride[0];
        g.offset[1] = geometry_add(luma, code == NV21);
        g.offset[2] = geometry_add(luma, code == NV12);
        g.size = geometry_add(luma, geometry_mul(luma_rows / 2, g.stride[1]));
        break;
    }
    case I420:
    case YV12: {
        const int64_t luma = geometry_mul(luma_rows, g.stride[0]);
        const int64_t chroma_size = geometry_mul(luma_rows / 2, round_up_4((w + 1) / 2));
        g.stride[1] = g.stride[2] = round_up_4((w + 1) / 2);
        g.offset[1] = geometry_add(luma, code == YV12 ? chroma_size : 0);
        g.offset[2] = geometry_add(luma, code == YV12 ? 0 : chroma_size);
        g.size = geometry_add(luma, geometry_mul(2, chroma_size));
        break;
    }
    case I420_10LE: {
        const int64_t chroma_size = geometry_mul(luma_rows / 2, round_up_4(2 * ((w + 1) / 2)));
        g.stride[0] = round_up_4(2 * w);
        g.stride[1] = g.stride[2] = round_up_4(2 * ((w + 1) / 2));
        g.offset[1] = geometry_mul(luma_rows, g.stride[0]);
        g.offset[2] = geometry_add(g.offset[1], chroma_size);
        g.size = geometry_add(g.offset[2], chroma_size);
        break;
    }
    case P010_10LE:
        g.stride[0] = g.stride[1] = g.stride[2] = round_up_4(2 * w);
        g.offset[1] = geometry_mul(luma_rows, g.stride[0]);
        g.offset[2] = geometry_add(g.offset[1], 2);
        g.size = geometry_add(g.offset[1], geometry_mul(luma_rows / 2, g.stride[1]));
        break;
    case Y42B:
    case Y444:
        g.stride[1] = g.stride[2] = code == Y444 ? g.stride[0] : ((w + 7) & ~(int64_t)7) / 2;
        g.offset[1] = geometry_mul(h, g.stride[0]);
        g.offset[2] = geometry_add(g.offset[1], geometry_mul(h, g.stride[1]));
        g.size = geometry_add(g.offset[2], geometry_mul(h, g.stride[2]));
        break;
    case YUY2:
    case UYVY:
        g.stride[0] = g.stride[1] = g.stride[2] = round_up_4(2 * w);
        g.offset[0] = code == UYVY;
        g.offset[1] = code == UYVY ? 0 : 1;
        g.offset[2] = code == UYVY ? 2 : 3;
        g.size = geometry_mul(h, g.stride[0]);
        break;
    case RGB32:
    case RGB24:
        g.stride[0] = g.stride[1] = g.stride[2] = code == RGB32 ? 4 * w : round_up_4(3 * w);
        g.offset[0] = code == RGB32 ? 2 : 0;
        g.offset[1] = 1;
        g.offset[2] = code == RGB32 ? 0 : 2;
        g.size = geometry_mul(h, g.stride[0]);
        break;
    default: /* GRAY8 */
        g.stride[1] = g.stride[2] = g.stride[0];
        g.offset[1] = g.offset[2] = 0;
        g.size = geometry_mul(h, g.stride[0]);
        break;
    }
    return g;
}

#endif
