/* The converter record: creation, sizing of the plane geometry and the
 * pixel store, queries and destruction. */
#include "converter.h"

#include <stdint.h>

#include "converter_frame.h"
#include "converter_private.h"
#include "host_vm.h"
#include "tessel_log.h"
#include "yuv_rows.h"

extern "C" {
/* The two conversion routines (convert_image.cpp), reached only through
 * convert_func. */
void *NULL_converter(Converter *converter, void *image, gint image_size);
void *YUV_Planar_to_RGB_converter(Converter *converter, void *image, gint image_size);
}

/* Stores the chroma offsets and the frame size of an input format. A value
 * out of the int range cannot be met by a real frame; it is kept as the
 * 32-bit pattern, and the store that goes with it is never allocated. */
static void set_input_geometry(Converter *converter, gint width, gint height)
{
    PlaneGeometry g = plane_geometry(converter->ipf, width, height);
    converter->u_offset = (gint)g.offset[1];
    converter->v_offset = (gint)g.offset[2];
    converter->expected_size = (gint)g.size;
}

/* Byte size of one input frame of a 4:2:0 code, 0 for other codes. */
static int64_t planar_frame_size(gint ipf, gint width, gint height)
{
    if (!is_yuv_420_code(ipf))
        return 0;
    return plane_geometry(ipf, width, height).size;
}

extern "C" {

/* Any thread. Returns a zero-filled record the caller owns (release with
 * destroy_converter), or NULL when it cannot be allocated. */
TESSEL_EXPORT Converter *create_converter(gint ipf, gint opf)
{
    TLOG(MSG_DEBUG1, "tessel dulo plugin: create_converter: Called with ipf:%02x opf:%02x\n",
         ipf, opf);
    Converter *converter = (Converter *)g_try_malloc0(sizeof(Converter));
    if (converter == NULL) {
        TLOG(MSG_ERROR,
             "tessel dulo plugin: create_converter: ERROR: Out of memory allocating pixel converter\n");
        return NULL;
    }
    converter->ipf = ipf;
    converter->opf = opf;
    converter->convert_func = NULL;
    if (ipf == opf) {
        converter->convert_func = NULL_converter;
        TLOG(MSG_DEBUG1, "tessel dulo plugin: create_converter: Created null (memcpy) converter\n");
    } else if ((guint)opf <= BYTE_RGB && input_format(ipf) != NULL) {
        converter->convert_func = YUV_Planar_to_RGB_converter;
        TLOG(MSG_DEBUG1,
             "tessel dulo plugin: create_converter: Created YUV(planar)->RGB converter\n");
    }
    if (converter->convert_func == NULL) {
        TLOG(MSG_ERROR,
             "tessel dulo plugin: create_converter: ERROR: No pixel converter available for ipf:%02x opf:%02x\n",
             ipf, opf);
    }
    return converter;
}

/* The thread that owns the converter; it must not be in use elsewhere. Does
 * not release the AWT framebuffer (that needs the agent and a JNIEnv). */
TESSEL_EXPORT void destroy_converter(Converter *converter)
{
    TLOG(MSG_DEBUG1, "tessel dulo plugin: destroy_converter: Called\n");
    if (converter->pixels != NULL)
        Orvfree(converter->pixels);
    converter->convert_func = NULL;
    converter->pixels = NULL;
    g_free(converter);
}

}  // extern "C"

/* The body of both resizes: always releases the old store first (frames
 * pointing into it become invalid) and allocates a new one; on failure
 * pixels stays NULL and the requested byte count is still returned. */
static gint resize_store(Converter *converter, gint width, gint height)
{
    if (converter->pixels != NULL)
        Orvfree(converter->pixels);
    converter->pixels = NULL;
    converter->width = width;
    converter->height = height;

    if (input_format(converter->ipf) != NULL) {
        set_input_geometry(converter, width, height);
    } else {
        TLOG(MSG_WARNING,
             "tessel dulo plugin: resize_converter: unsupported input pixel format %02x\n",
             converter->ipf);
    }
    TLOG(MSG_DEBUG2, "tessel dulo plugin: resize_converter:      u_offset=%d\n",
         converter->u_offset);
    TLOG(MSG_DEBUG2, "tessel dulo plugin: resize_converter:      v_offset=%d\n",
         converter->v_offset);
    TLOG(MSG_DEBUG2, "tessel dulo plugin: resize_converter: expected_size=%d\n",
         converter->expected_size);

    /* Sizes are checked before they are multiplied: a width or height
     * that is not positive, or a store beyond the int range, leaves the
     * converter without a store (numpixels, pixels_size and pixels_stride
     * 0), so every conversion is refused before the row loop. */
    gint bytes_per_pixel = 0;
    bool known_output = true;
    if (converter->opf == INT_SRGB)
        bytes_per_pixel = 4;
    else if (converter->opf == BYTE_RGB)
        bytes_per_pixel = 3;
    else if (is_yuv_420_code(converter->opf))
        bytes_per_pixel = 2;
    else
        known_output = false;
    bool usable = known_output && width > 0 && height > 0 &&
                  (int64_t)width * height <= INT32_MAX / bytes_per_pixel;
    if (!known_output) {
        TLOG(MSG_WARNING,
             "tessel dulo plugin: resize_converter: unsupported output pixel format %02x\n",
             converter->opf);
    } else {
        int64_t store_size = 0;
        if (usable) {
            store_size = (int64_t)width * height * bytes_per_pixel;
            /* A copied planar frame is expected_size bytes, which can exceed
             * two bytes per pixel (2 x 2 needs 16 bytes); the store holds
             * all of it. */
            if (bytes_per_pixel == 2)
                store_size = MAX(store_size, planar_frame_size(converter->ipf, width, height));
            usable = store_size <= INT32_MAX;
        }
        converter->numpixels = usable ? width * height : 0;
        converter->pixels_size = usable ? (gint)store_size : 0;
        converter->pixels_stride = usable ? width * (bytes_per_pixel == 2 ? 1 : bytes_per_pixel) : 0;
        if (usable)
            converter->pixels = (guint8 *)Orvmalloc(NULL, (size_t)store_size);
    }

    TLOG(MSG_DEBUG2, "tessel dulo plugin: resize_converter:     numpixels=%d\n",
         (gint)((int64_t)width * height));
    TLOG(MSG_DEBUG2, "tessel dulo plugin: resize_converter:        pixels=%p\n",
         (void *)converter->pixels);
    TLOG(MSG_DEBUG2, "tessel dulo plugin: resize_converter:   pixels_size=%d\n",
         converter->pixels_size);
    TLOG(MSG_DEBUG2, "tessel dulo plugin: resize_converter: pixels_stride=%d\n",
         converter->pixels_stride);
    if (known_output && !usable) {
        TLOG(MSG_ERROR,
             "tessel dulo plugin: resize_converter: ERROR: no pixel array for %dx%d\n",
             width, height);
    } else if (converter->pixels == NULL) {
        TLOG(MSG_ERROR,
             "tessel dulo plugin: resize_converter: ERROR: Out of memory allocating pixel array\n");
    }
    return converter->pixels_size;
}

extern "C" {

/* The thread that owns the converter. width and height must be even. */
TESSEL_EXPORT gint resize_converter(Converter *converter, gint width, gint height)
{
    TLOG(MSG_DEBUG1, "tessel dulo plugin: resize_converter: Called for %dx%d\n", width, height);
    CONVERTER_CONTRACT("gint resize_converter(Converter*, gint, gint)",
                       width%2 == 0 && height%2 == 0);
    return resize_store(converter, width, height);
}

/* The thread that owns the converter. Any size; one that is not positive
 * gets no store. */
gint resize_converter_any_size(Converter *converter, gint width, gint height)
{
    TLOG(MSG_DEBUG1, "tessel dulo plugin: resize_converter_any_size: Called for %dx%d\n", width,
         height);
    return resize_store(converter, width, height);
}

int planar_frame_default_layout(gint ipf, gint width, gint height, PlanarFrameLayout *layout)
{
    if (input_format(ipf) == NULL || width < 1 || height < 1)
        return 0;
    PlaneGeometry g = plane_geometry(ipf, width, height);
    if (g.size > INT32_MAX)
        return 0;
    layout->width = width;
    layout->height = height;
    for (int c = 0; c < 3; c++) {
        layout->offset[c] = (gsize)g.offset[c];
        layout->stride[c] = (gsize)g.stride[c];
    }
    return 1;
}

const char *colour_set_name(int colours)
{
    const YuvColourSet *set = yuv_colour_set(colours);
    return set != NULL && set->name != NULL ? set->name : "?";
}

/* Any thread; plain reads of the record. */
TESSEL_EXPORT gint same_size(Converter *converter, gint width, gint height)
{
    return converter->width == width && converter->height == height;
}

TESSEL_EXPORT gint is_new_frame_ready(Converter *converter)
{
    return converter->new_frame_ready;
}

TESSEL_EXPORT gint get_input_pixel_format(Converter *converter)
{
    return converter->ipf;
}

TESSEL_EXPORT gint get_output_pixel_format(Converter *converter)
{
    return converter->opf;
}

}
