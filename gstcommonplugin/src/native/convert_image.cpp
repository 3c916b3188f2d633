/* convert_image and the two conversion routines it dispatches to: the
 * plane driver walks the frame two rows at a time and hands each row pair
 * to the active row kernels (yuv_rows.h). */
#include <string.h>

#include "converter.h"
#include "converter_private.h"
#include "tessel_log.h"
#include "yuv_rows.h"

extern "C" {

/* Streaming thread (the converter's owner). Copies the frame unchanged:
 * the store holds at least expected_size bytes, and image_size equals it. */
void *NULL_converter(Converter *converter, void *image, gint image_size)
{
    TLOG(MSG_TRACE1, "tessel dulo plugin: NULL_converter: %dx%d, uo=%d, vo=%d, expected=%d, real=%d\n",
         converter->width, converter->height, converter->u_offset, converter->v_offset,
         converter->expected_size, image_size);
    if (image_size > 0)
        memcpy(converter->pixels, image, (size_t)image_size);
    return converter->pixels;
}

/* Streaming thread (the converter's owner). Reads exactly the bytes the
 * plane geometry addresses inside image and overwrites height rows of the
 * store; width and height come from the converter (both even). */
void *YUV_Planar_to_RGB_converter(Converter *converter, void *image, gint image_size)
{
    TLOG(MSG_TRACE1,
         "tessel dulo plugin: YUV_Planar_to_RGB_converter: %dx%d, uo=%d, vo=%d, expected=%d, real=%d\n",
         converter->width, converter->height, converter->u_offset, converter->v_offset,
         converter->expected_size, image_size);
    CONVERTER_CONTRACT("void* YUV_Planar_to_RGB_converter(Converter*, void*, gint)",
                       converter->opf == BYTE_RGB || converter->opf == INT_SRGB);

    const YuvRowKernels *kernels = yuv_kernels_active();
    YuvRowPairFunc rows = converter->opf == INT_SRGB ? kernels->to_int_srgb : kernels->to_byte_rgb;
    PlaneGeometry g = plane_geometry(converter->width, converter->height);
    const uint8_t *y_plane = (const uint8_t *)image;
    const uint8_t *u_plane = y_plane + converter->u_offset;
    const uint8_t *v_plane = y_plane + converter->v_offset;
    uint8_t *out = converter->pixels;
    size_t out_stride = (size_t)converter->pixels_stride;

    for (gint r = 0; r + 1 < converter->height; r += 2) {
        const uint8_t *y0 = y_plane + (size_t)r * (size_t)g.luma_stride;
        size_t c = (size_t)(r / 2) * (size_t)g.chroma_stride;
        uint8_t *dst0 = out + (size_t)r * out_stride;
        rows(y0, y0 + g.luma_stride, u_plane + c, v_plane + c, dst0, dst0 + out_stride,
             converter->width);
    }
    return converter->pixels;
}

/* Streaming thread (the converter's owner). Converts one input frame of
 * exactly expected_size bytes into the store; returns the store, or NULL
 * when there is no converter, store or routine. */
TESSEL_EXPORT void *convert_image(Converter *converter, void *image, gint image_size)
{
    if (converter == NULL || converter->pixels == NULL || converter->convert_func == NULL) {
        TLOG(MSG_ERROR,
             "tessel dulo plugin: convert_image: ERROR: Null Asset in conversion, can't convert\n");
        return NULL;
    }
    CONVERTER_CONTRACT("void* convert_image(Converter*, void*, gint)",
                       image_size == converter->expected_size);
    return converter->convert_func(converter, image, image_size);
}

}
