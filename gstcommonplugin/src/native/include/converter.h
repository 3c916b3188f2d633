/* Pixel converter: turns YUV frames (4:2:0 planar and semi-planar, 4:2:2
 * planar and packed, 4:4:4), grey and RGB frames into 32-bit or 24-bit RGB
 * through integer lookup tables. The record also carries the fields of the
 * upload into the host's AWT framebuffer agent, which the display unit owns
 * (framebuffer_upload.h); the converter only zeroes them.
 *
 * Threads: the streaming thread creates, sizes, converts and destroys; the
 * main-loop thread uploads (framebuffer fields, new_frame_ready); Java threads
 * read pixels and clear new_frame_ready. The record itself has no lock: the
 * engine that owns a converter serialises access to it. */
#ifndef TESSEL_CONVERTER_H
#define TESSEL_CONVERTER_H

#include <glib.h>

#include "tessel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pixel-format codes (printed with "%02x"). */
enum {
    INT_SRGB = 0, /* 0xAARRGGBB words in machine byte order, alpha 0xFF */
    BYTE_RGB = 1, /* bytes R, G, B */
    YV12 = 2,     /* planar 4:2:0: Y, then V, then U */
    I420 = 3,     /* planar 4:2:0: Y, then U, then V */
    NV12 = 4,     /* semi-planar 4:2:0: Y, then one plane of U, V pairs */
    NV21 = 5,     /* semi-planar 4:2:0: Y, then one plane of V, U pairs */
    Y42B = 6,     /* planar 4:2:2: Y, U, V planes, chroma of full height */
    Y444 = 7,     /* planar 4:4:4 */
    YUY2 = 8,     /* packed 4:2:2: Y0, U, Y1, V */
    UYVY = 9,     /* packed 4:2:2: U, Y0, V, Y1 */
    GRAY8 = 10,   /* luma only, shown as grey (R = G = B = Y) */
    RGB32 = 11,   /* 4 bytes a pixel, R, G, B in any order (the layout says), copied */
    RGB24 = 12,   /* 3 bytes a pixel, R, G, B in any order, copied */
    I420_10LE = 13, /* planar 4:2:0 of 10-bit samples in 16-bit little-endian words */
    P010_10LE = 14  /* semi-planar 4:2:0 of 16-bit words, U, V pairs, value in the high 10 bits */
};

typedef struct _Converter Converter;

/* Converts image (image_size bytes) into converter->pixels; returns pixels. */
typedef void *(*ConverterFunc)(Converter *converter, void *image, gint image_size);

/* Zero-filled at creation (g_malloc0), released with g_free. */
struct _Converter {
    gint width;             /* frame width in pixels; resize_converter */
    gint height;            /* frame height in pixels; resize_converter */
    gint u_offset;          /* first U sample's offset in an input frame; resize_converter */
    gint v_offset;          /* first V sample's offset in an input frame; resize_converter */
    gint expected_size;     /* exact byte size of one input frame; resize_converter */
    gint ipf;               /* input pixel-format code; create_converter */
    gint opf;               /* output pixel-format code; create_converter */
    ConverterFunc convert_func; /* routine for (ipf, opf), or NULL */
    guint8 *pixels;         /* output store (Orvmalloc), owned; NULL when none */
    gint numpixels;         /* width * height */
    gint pixels_size;       /* byte size of the store */
    gint pixels_stride;     /* bytes from one output row to the next */
    void *framebuffer;      /* AWT agent framebuffer; main-loop thread only */
    gint framebuffer_width; /* size the framebuffer was allocated for */
    gint framebuffer_height;
    gint new_frame_ready;   /* 1 while an uploaded frame awaits its paint */
};

TESSEL_EXPORT void init_converter_tables(void);
TESSEL_EXPORT Converter *create_converter(gint ipf, gint opf);
TESSEL_EXPORT void destroy_converter(Converter *converter);
TESSEL_EXPORT gint resize_converter(Converter *converter, gint width, gint height);
TESSEL_EXPORT gint same_size(Converter *converter, gint width, gint height);
TESSEL_EXPORT gint is_new_frame_ready(Converter *converter);
TESSEL_EXPORT gint get_input_pixel_format(Converter *converter);
TESSEL_EXPORT gint get_output_pixel_format(Converter *converter);
TESSEL_EXPORT void *convert_image(Converter *converter, void *image, gint image_size);

#ifdef __cplusplus
}
#endif

#endif
