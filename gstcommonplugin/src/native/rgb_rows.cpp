/* The plain RGB and grey row copies (rgb_rows.h). */
#include "rgb_rows.h"

#include <string.h>

namespace {

// Step is the byte distance from one pixel's channel to the next: 4 or 3 for RGB rows, 1 for grey,
// where r, g and b share one pointer.
template <int Step>
void rgb_row_to_int_srgb(const uint8_t *r, const uint8_t *g, const uint8_t *b, uint8_t *dst, int width)
{
    for (int x = 0; x < width; x++) {
        const uint32_t word = 0xff000000u | (uint32_t)r[x * Step] << 16 | (uint32_t)g[x * Step] << 8 | b[x * Step];
        // memcpy stores the word in native byte order at any alignment of dst.
        memcpy(dst + 4 * x, &word, sizeof word);
    }
}

template <int Step>
void rgb_row_to_byte_rgb(const uint8_t *r, const uint8_t *g, const uint8_t *b, uint8_t *dst, int width)
{
    for (int x = 0; x < width; x++) {
        dst[3 * x] = r[x * Step];
        dst[3 * x + 1] = g[x * Step];
        dst[3 * x + 2] = b[x * Step];
    }
}

}  // namespace

// Rows must stay in RgbRowFormat order (steps 4, 3, 1) and columns in YuvRowOutput order.
const RgbRowFunc rgb_row_kernels[RGB_ROW_FORMAT_COUNT][ROW_OUTPUT_COUNT] = {
    {rgb_row_to_int_srgb<4>, rgb_row_to_byte_rgb<4>},
    {rgb_row_to_int_srgb<3>, rgb_row_to_byte_rgb<3>},
    {rgb_row_to_int_srgb<1>, rgb_row_to_byte_rgb<1>},
};
