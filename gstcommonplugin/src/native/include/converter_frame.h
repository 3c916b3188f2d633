/* Converting frames of any 4:2:0 layout (planar or semi-planar) with any of the converter's colour
 * sets: what the engine uses for stream frames. Library-internal (not
 * exported): convert_image and the record of converter.h stay the host's
 * interface, with the BT.601 limited-range set and the default layout.
 *
 * Threads: as for the converter itself; the caller serialises access to
 * one converter. */
#ifndef TESSEL_CONVERTER_FRAME_H
#define TESSEL_CONVERTER_FRAME_H

#include <glib.h>

#include "converter.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Colour matrix and range of the YUV samples. */
typedef enum {
    COLOURS_BT601_LIMITED = 0, /* the tables of init_converter_tables; convert_image's set */
    COLOURS_BT601_FULL,
    COLOURS_BT709_LIMITED,
    COLOURS_BT709_FULL,
    COLOURS_BT2020_LIMITED,
    COLOURS_BT2020_FULL,
    COLOUR_SET_COUNT
} ColourSetId;

/* Name of a set ("bt709-limited"), or "?" for an unknown id. */
const char *colour_set_name(int colours);

/* Where the samples of one 4:2:0 frame lie in its bytes. The chroma has
 * ceil(width / 2) x ceil(height / 2) samples of U and of V; each serves the
 * 2 x 2 block of pixels it covers (1 x 2, 2 x 1 or 1 x 1 at an odd edge).
 * For I420 and YV12 the U and V samples of a row are consecutive bytes; for
 * NV12 and NV21 (one plane of pairs) they are two bytes apart, offset[1]
 * and offset[2] one byte apart and both strides the pair plane's (what
 * GStreamer's per-component offsets and strides give). */
typedef struct {
    gint width, height; /* pixels, both at least 1 */
    gsize offset[3];    /* byte offsets of the first Y, U and V samples */
    gsize stride[3];    /* bytes from one row of Y, U and V samples to the next */
} PlanarFrameLayout;

/* The layout GStreamer gives an unpadded YV12, I420, NV12 or NV21 frame of
 * this size: rows padded to 4 bytes, chroma after the luma plane (V first
 * for YV12; one plane of pairs, as wide as the luma plane's rows, for NV12
 * and NV21). For even sizes it is exactly the geometry of resize_converter.
 * Returns 0 (layout untouched) for another code or a size that is not
 * positive or whose frame would not fit in 31 bits. */
int planar_frame_default_layout(gint ipf, gint width, gint height, PlanarFrameLayout *layout);

/* resize_converter for any positive size, odd ones included (the default
 * layout of planar_frame_default_layout gives the offsets and
 * expected_size). Returns the store's byte size; pixels is NULL when the
 * store could not be allocated or the size is out of range. */
gint resize_converter_any_size(Converter *converter, gint width, gint height);

/* Converts one frame of the converter's input code (YV12, I420, NV12 or
 * NV21) laid out as layout (whose size must be the converter's) with the
 * colour set colours into the converter's store.
 * Returns the store, or NULL (ERROR logged, nothing written) when there is
 * no store or routine, the converter does not turn 4:2:0 YUV into
 * INT_SRGB or BYTE_RGB, the sizes differ, the colour set is unknown, or a
 * plane does not lie whole inside the image_size bytes. */
void *convert_planar_frame(Converter *converter, const PlanarFrameLayout *layout, int colours,
                           const void *image, gsize image_size);

/* 1 when every plane that the input code ipf reads of layout lies whole
 * inside image_size bytes (checked in 64 bits) and, for semi-planar codes,
 * the two chroma samples of a pair are where the code puts them (NV12 and
 * P010: V right after U; NV21: U right after V; one stride); 0 otherwise,
 * also for an unknown code. */
int planar_frame_fits(const PlanarFrameLayout *layout, int ipf, gsize image_size);

/* The frame entry point: converts one frame of input code ipf laid out as
 * layout with the colour set colours into out (INT_SRGB or BYTE_RGB as opf says;
 * out_stride bytes from one row to the next, room for layout's height
 * rows). convert_planar_frame is this into the converter's store. Returns
 * 1 when written; 0 (ERROR logged, nothing written) for an unknown colour
 * set or format, a stride too small for a row, or a plane that does not lie
 * whole inside the image_size bytes. Any thread: it reads only its
 * arguments and the read-only tables. */
int convert_frame_into(const PlanarFrameLayout *layout, int ipf, int colours, int opf, const void *image,
                       gsize image_size, guint8 *out, gsize out_stride);

#ifdef __cplusplus
}
#endif

#endif
