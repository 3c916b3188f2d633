/* convert_image, convert_planar_frame and the two conversion routines: the
 * plane driver walks a 4:2:0 frame two rows at a time and hands each row
 * pair to the active row kernels (yuv_rows.h) of the frame's chroma row
 * format, with the frame's colour set; other frames go row by row to the
 * single-row kernels, RGB and grey ones to the copies of rgb_rows.h. */
#include <string.h>

#include "converter.h"
#include "converter_frame.h"
#include "converter_private.h"
#include "rgb_rows.h"
#include "tessel_log.h"
#include "yuv_rows.h"

namespace {

/* Converts the planes of layout (checked to lie inside image), whose chroma
 * rows have the format row_format, into out, out_stride bytes a row. Row
 * pairs go to the kernels with an even width; the last row of an odd height
 * is converted as a pair of itself, the last column of an odd width pixel
 * by pixel through the plain tables. */
void convert_row_pairs(const PlanarFrameLayout *layout, int row_format, const uint8_t *image,
                       const YuvColourSet *colours, const YuvRowKernels *kernels, int opf,
                       uint8_t *out, size_t out_stride)
{
    bool srgb = opf == INT_SRGB;
    YuvRowPairFunc rows = yuv_row_pair_kernel(kernels, row_format, srgb ? ROWS_TO_INT_SRGB : ROWS_TO_BYTE_RGB);
    /* The 10-bit kernels take any width themselves. */
    const bool any_width = row_format == ROWS_PLANAR_10 || row_format == ROWS_P010;
    int pixel_bytes = srgb ? 4 : 3;
    const size_t chroma_step = (size_t)yuv_row_chroma_step(row_format);
    const int width = layout->width, height = layout->height;
    const int even_width = any_width ? width : width & ~1;
    const uint8_t *y_plane = image + layout->offset[0];
    const uint8_t *u_plane = image + layout->offset[1];
    const uint8_t *v_plane = image + layout->offset[2];

    for (int r = 0; r < height; r += 2) {
        bool pair = r + 1 < height;
        const uint8_t *y0 = y_plane + (size_t)r * layout->stride[0];
        const uint8_t *y1 = pair ? y0 + layout->stride[0] : y0;
        const uint8_t *u = u_plane + (size_t)(r / 2) * layout->stride[1];
        const uint8_t *v = v_plane + (size_t)(r / 2) * layout->stride[2];
        uint8_t *dst0 = out + (size_t)r * out_stride;
        uint8_t *dst1 = pair ? dst0 + out_stride : dst0;
        if (even_width > 0)
            rows(y0, y1, u, v, dst0, dst1, even_width, colours);
        if (even_width < width) {
            size_t x = (size_t)even_width, c = x / 2 * chroma_step, at = x * (size_t)pixel_bytes;
            if (srgb) {
                yuv_pixel_to_int_srgb(y0[x], u[c], v[c], dst0 + at, colours);
                yuv_pixel_to_int_srgb(y1[x], u[c], v[c], dst1 + at, colours);
            } else {
                yuv_pixel_to_byte_rgb(y0[x], u[c], v[c], dst0 + at, colours);
                yuv_pixel_to_byte_rgb(y1[x], u[c], v[c], dst1 + at, colours);
            }
        }
    }
}

/* Converts the rows of a frame whose rows each have their own samples
 * (4:2:2 and 4:4:4 YUV through the kernels of the single-row format; RGB
 * and grey copied), laid out as layout and checked to lie inside image, into
 * out, out_stride bytes a row. */
void convert_single_rows(const PlanarFrameLayout *layout, const InputFormat &format,
                         const uint8_t *image, const YuvColourSet *colours,
                         const YuvRowKernels *kernels, int opf, uint8_t *out, size_t out_stride)
{
    const int output = opf == INT_SRGB ? ROWS_TO_INT_SRGB : ROWS_TO_BYTE_RGB;
    /* Only the components the format reads were checked against the
     * image: a grey frame's other offsets and strides are not addresses. */
    const uint8_t *plane[3];
    for (int c = 0; c < format.components; c++)
        plane[c] = image + layout->offset[c];
    for (int r = 0; r < layout->height; r++) {
        const uint8_t *row[3];
        for (int c = 0; c < 3; c++) {
            if (c >= format.components) {
                row[c] = row[0];
                continue;
            }
            const size_t sample_row = c == 0 ? (size_t)r : (size_t)(r >> format.chroma_y_shift);
            row[c] = plane[c] + sample_row * layout->stride[c];
        }
        uint8_t *dst = out + (size_t)r * out_stride;
        if (format.kind == INPUT_RGB) {
            const uint8_t *g = format.components == 1 ? row[0] : row[1];
            const uint8_t *b = format.components == 1 ? row[0] : row[2];
            rgb_row_kernels[format.rows][output](row[0], g, b, dst, layout->width);
        } else {
            yuv_single_row_kernel(kernels, format.rows, output)(row[0], row[1], row[2], dst,
                                                               layout->width, colours);
        }
    }
}

/* Converts a frame of format: the shared walk of every kind. */
void convert_frame(const PlanarFrameLayout *layout, const InputFormat &format, const uint8_t *image,
                   const YuvColourSet *colours, int opf, uint8_t *out, size_t out_stride)
{
    /* A set the vector arithmetic cannot reproduce runs on the plain
     * kernels (none of the defined sets does). */
    const YuvRowKernels *kernels = colours->arith_exact ? yuv_kernels_active() : &yuv_rows_c;
    if (format.kind == INPUT_YUV_PAIRS)
        convert_row_pairs(layout, format.rows, image, colours, kernels, opf, out, out_stride);
    else
        convert_single_rows(layout, format, image, colours, kernels, opf, out, out_stride);
}

/* Whether a plane of rows rows of row_bytes bytes, stride bytes apart from
 * offset on, lies inside size bytes. Unsigned 64-bit arithmetic with every
 * factor checked, so that no product wraps. */
bool plane_fits(uint64_t offset, uint64_t stride, uint64_t rows, uint64_t row_bytes, uint64_t size)
{
    if (rows == 0 || row_bytes == 0)
        return true;
    if (stride < row_bytes || offset > size || row_bytes > size - offset)
        return false;
    uint64_t room = size - offset - row_bytes; /* for the starts of the later rows */
    return rows - 1 == 0 || stride <= room / (rows - 1);
}

}  // namespace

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
 * default plane geometry of the input code addresses inside image and
 * overwrites height rows of the store with the BT.601 limited-range set;
 * width and height come from the converter. */
void *YUV_Planar_to_RGB_converter(Converter *converter, void *image, gint image_size)
{
    TLOG(MSG_TRACE1,
         "tessel dulo plugin: YUV_Planar_to_RGB_converter: %dx%d, uo=%d, vo=%d, expected=%d, real=%d\n",
         converter->width, converter->height, converter->u_offset, converter->v_offset,
         converter->expected_size, image_size);
    CONVERTER_CONTRACT("void* YUV_Planar_to_RGB_converter(Converter*, void*, gint)",
                       converter->opf == BYTE_RGB || converter->opf == INT_SRGB);
    if (converter->width < 1 || converter->height < 1)
        return converter->pixels;

    PlanarFrameLayout layout;
    if (!planar_frame_default_layout(converter->ipf, converter->width, converter->height, &layout))
        return converter->pixels; /* beyond 31 bits: there is no store either */
    convert_frame(&layout, *input_format(converter->ipf), (const uint8_t *)image,
                  yuv_colour_set(COLOURS_BT601_LIMITED), converter->opf, converter->pixels,
                  (size_t)converter->pixels_stride);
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

/* Streaming thread (the converter's owner). */
void *convert_planar_frame(Converter *converter, const PlanarFrameLayout *layout, int colours,
                           const void *image, gsize image_size)
{
    if (converter == NULL || converter->pixels == NULL ||
        converter->convert_func != YUV_Planar_to_RGB_converter) {
        TLOG(MSG_ERROR,
             "tessel dulo plugin: convert_planar_frame: ERROR: no planar YUV to RGB converter with a pixel store\n");
        return NULL;
    }
    if (layout == NULL || image == NULL || layout->width != converter->width ||
        layout->height != converter->height || layout->width < 1 || layout->height < 1) {
        TLOG(MSG_ERROR,
             "tessel dulo plugin: convert_planar_frame: ERROR: frame of %dx%d for a %dx%d converter\n",
             layout ? layout->width : -1, layout ? layout->height : -1, converter->width,
             converter->height);
        return NULL;
    }
    if (!convert_frame_into(layout, converter->ipf, colours, converter->opf, image, image_size,
                            converter->pixels, (gsize)converter->pixels_stride))
        return NULL;
    return converter->pixels;
}

/* Any thread. A row of samples spans their bytes: a step apart,
 * sample_bytes each; every plane of the input code is checked in 64 bits. */
int planar_frame_fits(const PlanarFrameLayout *layout, int ipf, gsize image_size)
{
    const InputFormat *format = input_format(ipf);
    if (layout == NULL || format == NULL || layout->width < 1 || layout->height < 1)
        return 0;
    bool fits = true;
    for (int c = 0; c < format->components; c++) {
        const uint64_t x_shift = c == 0 ? 0 : (uint64_t)format->chroma_x_shift;
        const uint64_t y_shift = c == 0 ? 0 : (uint64_t)format->chroma_y_shift;
        const uint64_t samples = ((uint64_t)layout->width + (1u << x_shift) - 1) >> x_shift;
        const uint64_t rows = ((uint64_t)layout->height + (1u << y_shift) - 1) >> y_shift;
        const uint64_t step = (uint64_t)(c == 0 ? format->luma_step : format->chroma_step);
        fits = fits && plane_fits(layout->offset[c], layout->stride[c], rows,
                                  (samples - 1) * step + (uint64_t)format->sample_bytes, image_size);
    }
    /* Semi-planar chroma is one plane of pairs: V right after U (NV12,
     * P010) or U right after V (NV21). The vector kernels read a pair
     * through one pointer, so any other placement of the two is refused. */
    if (fits && (ipf == NV12 || ipf == NV21 || ipf == P010_10LE)) {
        const gsize first = ipf == NV21 ? layout->offset[2] : layout->offset[1];
        const gsize second = ipf == NV21 ? layout->offset[1] : layout->offset[2];
        fits = layout->stride[1] == layout->stride[2] && second > first &&
               second - first == (gsize)format->sample_bytes;
    }
    return fits ? 1 : 0;
}

/* Any thread: reads only its arguments and the shared, read-only tables. */
int convert_frame_into(const PlanarFrameLayout *layout, int ipf, int colours, int opf, const void *image,
                       gsize image_size, guint8 *out, gsize out_stride)
{
    const YuvColourSet *set = yuv_colour_set(colours);
    if (set == NULL) {
        TLOG(MSG_ERROR, "tessel dulo plugin: convert_planar_frame: ERROR: unknown colour set %d\n",
             colours);
        return 0;
    }
    if (layout == NULL || image == NULL || out == NULL || input_format(ipf) == NULL ||
        layout->width < 1 || layout->height < 1 || (opf != INT_SRGB && opf != BYTE_RGB) ||
        out_stride < (gsize)layout->width * (opf == INT_SRGB ? 4 : 3)) {
        TLOG(MSG_ERROR,
             "tessel dulo plugin: convert_planar_frame: ERROR: no frame, or no room for a %dx%d picture of format %02x\n",
             layout ? layout->width : -1, layout ? layout->height : -1, opf);
        return 0;
    }
    if (!planar_frame_fits(layout, ipf, image_size)) {
        TLOG(MSG_ERROR,
             "tessel dulo plugin: convert_planar_frame: ERROR: %dx%d planes (offsets %zu %zu %zu, strides %zu %zu %zu) do not fit in %zu bytes\n",
             layout->width, layout->height, (size_t)layout->offset[0], (size_t)layout->offset[1],
             (size_t)layout->offset[2], (size_t)layout->stride[0], (size_t)layout->stride[1],
             (size_t)layout->stride[2], (size_t)image_size);
        return 0;
    }
    TLOG(MSG_TRACE1, "tessel dulo plugin: convert_planar_frame: %dx%d %s\n", layout->width,
         layout->height, set->name);
    convert_frame(layout, *input_format(ipf), (const uint8_t *)image, set, opf, out, (size_t)out_stride);
    return 1;
}

}
